// Runs a widely used Yggdrasil client (the npm package yggdrasil) against
// the mock authentication servers, to show that they speak what real clients
// speak. Usage: node peer_yggdrasil.js <https base of the mock> <token>
'use strict'
const assert = require('assert')
const https = require('https')

const [root, token] = process.argv.slice(2)
if (!root || !token) {
  console.error('usage: node peer_yggdrasil.js https://localhost:PORT TOKEN')
  process.exit(2)
}

function record (contains) {
  return new Promise((resolve, reject) => {
    https.get(root + '/_mock/record?contains=' + encodeURIComponent(contains), res => {
      const chunks = []
      res.on('data', c => chunks.push(c))
      res.on('end', () => resolve(Buffer.concat(chunks).toString('latin1')))
    }).on('error', reject)
  })
}

async function rejects (promise, pattern) {
  try {
    await promise
  } catch (e) {
    assert.match(String(e.message), pattern)
    return
  }
  assert.fail('expected a rejection matching ' + pattern)
}

async function check (name, host) {
  const ygg = require('yggdrasil')({ host })
  const clientToken = 'peer-client-' + name

  const auth = await ygg.auth({ user: 'one@example.com', pass: 'secret', token: clientToken, requestUser: true })
  assert.strictEqual(auth.clientToken, clientToken)
  assert.match(auth.accessToken, /^[0-9a-f]{32}$/)
  assert.deepStrictEqual(auth.availableProfiles, [{ name: 'Steve', id: '1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f' }])
  assert.deepStrictEqual(auth.selectedProfile, auth.availableProfiles[0])
  assert.strictEqual(auth.user.username, 'one@example.com')

  const two = await ygg.auth({ user: 'two@example.com', pass: 'secret' })
  assert.deepStrictEqual(two.availableProfiles.map(p => p.name), ['Alex', '测试玩家'])
  assert.strictEqual(two.selectedProfile, undefined)

  await rejects(ygg.auth({ user: 'one@example.com', pass: 'wrong' }), /Invalid credentials/)

  await ygg.validate(auth.accessToken) // 204: resolves
  const refreshed = await ygg.refresh(auth.accessToken, clientToken, true)
  assert.strictEqual(refreshed.clientToken, clientToken)
  assert.notStrictEqual(refreshed.accessToken, auth.accessToken)
  assert.deepStrictEqual(refreshed.selectedProfile, auth.selectedProfile)
  await ygg.validate(refreshed.accessToken)
  await rejects(ygg.validate(auth.accessToken), /Invalid token/) // the old token is spent
  await rejects(ygg.refresh(auth.accessToken, clientToken), /Invalid token/)
  console.log('peer ' + name + ': authenticate, validate, refresh ok')
}

async function main () {
  await check('official', `${root}/ygg/${token}/official`)
  await check('passport', `${root}/ygg/${token}/passport/peerserver/authserver`)
  await check('external', `${root}/ygg/${token}/ext/api/yggdrasil/authserver`)

  // What the peer sent is the documented protocol: POST, JSON, the agent as an object.
  const log = await record(`/ygg/${token}/`)
  const requests = log.split('request: ').slice(1)
  assert.strictEqual(requests.length, 3 * 8)
  for (const r of requests) {
    assert.match(r, /^POST \/ygg\//)
    assert.match(r, /\nheader: Content-Type: application\/json/i)
  }
  assert.match(log, /"agent":\{"name":"Minecraft","version":1\}/)
  console.log('peer check passed: ' + requests.length + ' requests')
}

main().catch(e => {
  console.error('peer check FAILED:', e && e.stack ? e.stack : e)
  process.exit(1)
})
