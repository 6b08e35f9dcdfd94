/*
 * Holds the script text that each engine runs at start: a JSON object with parse and stringify for
 * engines that lack them, and two alternative head blocks of helper functions that C++ code calls
 * by name. Each accessor joins one head with the JSON block and builds that string only once. The
 * JSON block ends by putting toJSONString and parseJSON on Object.prototype, so every for-in over
 * an object also meets those two names; the helpers in both heads either count them off or skip
 * them unless the object holds them as its own members.
 */
#include "core/script/detail/script_prelude.h"

namespace json {

namespace {

// The engine's JSON object. Legacy JScript has none, so this defines
// JSON.parse and JSON.stringify unless the engine already has them.
//
// parse: a tokenizer (one global regular expression, every position either a
// JSON token or a failure) drives an explicit stack, so any nesting depth is
// handled without recursion (up to 1000 levels), and nothing of the text is ever run as script.
// Only strict JSON is accepted: no comments, no single quotes, no trailing
// commas, no bare words, whitespace only space, tab, CR and LF.
//
// stringify: own members in enumeration (insertion) order; functions and
// undefined left out of objects and written null in arrays; non-finite
// numbers null; strings with \" \\ \b \t \n \f \r and \uXXXX (lowercase) for
// the control and format characters listed in `escapable`; cycles refused.
const char16_t kJsonObject[] = uR"JS(
var JSON;
if (typeof JSON !== 'object' || JSON === null) {
    JSON = {};
}
(function () {
    var toStr = Object.prototype.toString;
    var hasOwn = Object.prototype.hasOwnProperty;

    function two(n) {
        return n < 10 ? '0' + n : String(n);
    }
    function primitiveValue() {
        return this.valueOf();
    }
    if (typeof Date.prototype.toJSON !== 'function') {
        Date.prototype.toJSON = function () {
            return isFinite(this.valueOf())
                ? this.getUTCFullYear() + '-' + two(this.getUTCMonth() + 1) + '-' + two(this.getUTCDate()) + 'T' +
                  two(this.getUTCHours()) + ':' + two(this.getUTCMinutes()) + ':' + two(this.getUTCSeconds()) + 'Z'
                : null;
        };
        Boolean.prototype.toJSON = primitiveValue;
        Number.prototype.toJSON = primitiveValue;
        String.prototype.toJSON = primitiveValue;
    }

    var escapable = /["\\\u0000-\u001f\u007f-\u009f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
    var needsEscape = /["\\\u0000-\u001f\u007f-\u009f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/;
    var meta = {'\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '"': '\\"', '\\': '\\\\'};

    function escapeChar(c) {
        var m = meta[c];
        return typeof m === 'string' ? m : '\\u' + ('0000' + c.charCodeAt(0).toString(16)).slice(-4);
    }
    function quote(s) {
        return needsEscape.test(s) ? '"' + s.replace(escapable, escapeChar) + '"' : '"' + s + '"';
    }

    if (typeof JSON.stringify !== 'function') {
        var gap, indent, rep, open;

        var str = function (key, holder, value) {
            var i, k, v, parts, mind, text;
            if (value && typeof value === 'object' && typeof value.toJSON === 'function') {
                value = value.toJSON(key);
            }
            if (typeof rep === 'function') {
                value = rep.call(holder, key, value);
            }
            switch (typeof value) {
            case 'string':
                return quote(value);
            case 'number':
                return isFinite(value) ? String(value) : 'null';
            case 'boolean':
                return String(value);
            case 'object':
                if (!value) {
                    return 'null';
                }
                for (i = 0; i < open.length; i += 1) {
                    if (open[i] === value) {
                        throw new TypeError('JSON.stringify: cyclic structure');
                    }
                }
                open[open.length] = value;
                mind = indent;
                indent += gap;
                parts = [];
                if (toStr.apply(value) === '[object Array]') {
                    for (i = 0; i < value.length; i += 1) {
                        v = str(i, value, value[i]);
                        parts[i] = v === undefined ? 'null' : v;
                    }
                    text = parts.length === 0 ? '[]'
                        : gap ? '[\n' + indent + parts.join(',\n' + indent) + '\n' + mind + ']'
                        : '[' + parts.join(',') + ']';
                } else {
                    if (rep && typeof rep === 'object') {
                        for (i = 0; i < rep.length; i += 1) {
                            if (typeof rep[i] === 'string' || typeof rep[i] === 'number') {
                                k = String(rep[i]);
                                v = str(k, value, value[k]);
                                if (v !== undefined) {
                                    parts[parts.length] = quote(k) + (gap ? ': ' : ':') + v;
                                }
                            }
                        }
                    } else {
                        // Every enumerable member that is not a function is
                        // the object's own: the only inherited ones are the
                        // two functions of the closing block, which str()
                        // leaves out like any function. One lookup per member
                        // matters: member lookup in big objects is slow.
                        for (k in value) {
                            v = str(k, value, value[k]);
                            if (v !== undefined) {
                                parts[parts.length] = quote(k) + (gap ? ': ' : ':') + v;
                            }
                        }
                    }
                    text = parts.length === 0 ? '{}'
                        : gap ? '{\n' + indent + parts.join(',\n' + indent) + '\n' + mind + '}'
                        : '{' + parts.join(',') + '}';
                }
                open.length = open.length - 1;
                indent = mind;
                return text;
            }
            return undefined;
        };

        JSON.stringify = function (value, replacer, space) {
            var i;
            gap = '';
            indent = '';
            open = [];
            if (typeof space === 'number') {
                for (i = 0; i < space && i < 10; i += 1) {
                    gap += ' ';
                }
            } else if (typeof space === 'string') {
                gap = space.substring(0, 10);
            }
            rep = replacer;
            if (replacer && typeof replacer !== 'function' &&
                    (typeof replacer !== 'object' || typeof replacer.length !== 'number')) {
                throw new Error('JSON.stringify: bad replacer');
            }
            try {
                return str('', {'': value}, value);
            } finally {
                rep = undefined;
                open = [];
            }
        };
    }

    if (typeof JSON.parse !== 'function') {
        // One token per match: a string, a number, a literal, a punctuation
        // mark, or any other single character (always an error). Leading
        // white space is skipped; trailing white space matches nothing.
        var token = /[\t\n\r ]*("[^"\\\u0000-\u001f]*(?:\\(?:["\\\/bfnrt]|u[0-9a-fA-F]{4})[^"\\\u0000-\u001f]*)*"|-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+\-]?[0-9]+)?|true|false|null|[^\t\n\r ])/g;
        var escapeSeq = /\\(?:u([0-9a-fA-F]{4})|([\s\S]))/g;
        var unescapes = {'"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t'};

        var unescapeOne = function (m, hex, c) {
            return hex ? String.fromCharCode(parseInt(hex, 16)) : unescapes[c];
        };
        // Far beyond any real file; keeps writing and merging (which
        // recurse) well inside the engine's stack.
        var maxDepth = 1000;
        var fail = function (at) {
            throw new SyntaxError('JSON.parse: unexpected text at ' + at);
        };
        var walk = function (holder, key, reviver) {
            var k, v, value = holder[key];
            if (value && typeof value === 'object') {
                for (k in value) {
                    if (hasOwn.call(value, k)) {
                        v = walk(value, k, reviver);
                        if (v !== undefined) {
                            value[k] = v;
                        } else {
                            delete value[k];
                        }
                    }
                }
            }
            return reviver.call(holder, key, value);
        };

        // States: 0 a value; 1 a value or ']'; 2 a key or '}'; 3 a key;
        // 4 ':'; 5 ',' or the container's close; 6 the end.
        JSON.parse = function (text, reviver) {
            var re = token, m, t, c, value, state = 0;
            var cur = null, isArray = false, key = null;
            var outer = [], outerKeys = [], outerArray = [], depth = 0;
            var result;
            text = String(text);
            re.lastIndex = 0;
            while ((m = re.exec(text)) !== null) {
                t = m[1];
                c = t.charAt(0);
                if (c === '"') {
                    if (t.length < 2) {
                        fail(re.lastIndex);
                    }
                    value = t.substring(1, t.length - 1);
                    if (value.indexOf('\\') >= 0) {
                        value = value.replace(escapeSeq, unescapeOne);
                    }
                    if (state === 2 || state === 3) {
                        key = value;
                        state = 4;
                        continue;
                    }
                } else if (t.length === 1 && (c === ',' || c === ':' || c === '[' || c === '{' || c === ']' || c === '}')) {
                    if (c === ',') {
                        if (state !== 5) {
                            fail(re.lastIndex);
                        }
                        state = isArray ? 0 : 3;
                        continue;
                    }
                    if (c === ':') {
                        if (state !== 4) {
                            fail(re.lastIndex);
                        }
                        state = 0;
                        continue;
                    }
                    if (c === '[' || c === '{') {
                        if (state > 1 || depth >= maxDepth) {
                            fail(re.lastIndex);
                        }
                        outer[depth] = cur;
                        outerKeys[depth] = key;
                        outerArray[depth] = isArray;
                        depth += 1;
                        isArray = c === '[';
                        cur = isArray ? [] : {};
                        key = null;
                        state = isArray ? 1 : 2;
                        continue;
                    }
                    // ']' or '}'
                    if (cur === null || isArray !== (c === ']') ||
                            !(state === 5 || (isArray ? state === 1 : state === 2))) {
                        fail(re.lastIndex);
                    }
                    value = cur;
                    depth -= 1;
                    cur = outer[depth];
                    key = outerKeys[depth];
                    isArray = outerArray[depth];
                    outer[depth] = null;
                    if (cur !== null) {
                        if (isArray) {
                            cur[cur.length] = value;
                        } else {
                            cur[key] = value;
                        }
                        state = 5;
                    } else {
                        result = value;
                        state = 6;
                    }
                    continue;
                } else if (t === 'true') {
                    value = true;
                } else if (t === 'false') {
                    value = false;
                } else if (t === 'null') {
                    value = null;
                } else if (c === '-' ? t.length > 1 : (c >= '0' && c <= '9')) {
                    // The token is a whole JSON number; parseFloat, because
                    // the engine's own conversion fails on "2.5e3".
                    value = parseFloat(t);
                } else {
                    fail(re.lastIndex);
                }
                if (state > 1) {
                    fail(re.lastIndex);
                }
                if (cur === null) {
                    result = value;
                    state = 6;
                } else if (isArray) {
                    cur[cur.length] = value;
                    state = 5;
                } else {
                    cur[key] = value;
                    state = 5;
                }
            }
            if (state !== 6) {
                fail(text.length);
            }
            if (typeof reviver === 'function') {
                return walk({'': result}, '', reviver);
            }
            return result;
        };
    }
}());
if (typeof Object.prototype.toJSONString !== 'function') {
    Object.prototype.toJSONString = function (filter) {
        return JSON.stringify(this, filter);
    };
    Object.prototype.parseJSON = function (filter) {
        return JSON.parse(String(this), filter);
    };
}
)JS";

// The counter starts at -2 because every object also enumerates the two
// members the closing block puts on Object.prototype.
const char16_t kJsonHead[] = uR"JS(
function get__count(v) {
    var n = -2, k;
    for (k in v) {
        n += 1;
    }
    return n;
}
function get__type(v) {
    if (v == null) {
        return 0;
    }
    switch (typeof v) {
    case 'string':
        return 6;
    case 'number':
        return 2;
    case 'boolean':
        return 1;
    case 'object':
        return Object.prototype.toString.call(v) === '[object Array]' ? 5 : 4;
    }
    return -1;
}
// Names of the value's own members, each written <length>:<name>, so that
// names holding any character come back whole. Only the two names of the
// closing block are looked up (member lookup in big objects is slow).
function get__names(v) {
    var out = [], k;
    if (v == null) {
        return '';
    }
    for (k in v) {
        if ((k !== 'toJSONString' && k !== 'parseJSON') || Object.prototype.hasOwnProperty.call(v, k)) {
            out[out.length] = k.length + ':' + k;
        }
    }
    return out.join('');
}
)JS";

// The store's helpers differ from kJsonHead: get__count gives an array's length and 0 for anything
// else instead of counting members; get__names and get__name_All give nothing for anything but a
// plain object; get__type goes by Object.prototype.toString, so a String wrapper object counts as
// a string; and get__extend merges for ScriptJsonStore::set. E.g. get__extend({a:{x:1}}, {a:{y:2},
// b:3}) merges the two a members and adds b, giving {a:{x:1,y:2}, b:3}, while get__extend([1],
// [2,3]) appends to give [1,2,3].
const char16_t kStoreHead[] = uR"JS(
function get__count(v) {
    return Object.prototype.toString.call(v) === '[object Array]' ? v.length : 0;
}
function get__name_All(v) {
    var out = [], k;
    if (v == null || Object.prototype.toString.call(v) !== '[object Object]') {
        return '';
    }
    for (k in v) {
        if (typeof v[k] !== 'function') {
            out[out.length] = k;
        }
    }
    return out.join('\r\n');
}
function get__names(v) {
    var out = [], k;
    if (v == null || Object.prototype.toString.call(v) !== '[object Object]') {
        return '';
    }
    for (k in v) {
        if ((k !== 'toJSONString' && k !== 'parseJSON') || Object.prototype.hasOwnProperty.call(v, k)) {
            out[out.length] = k.length + ':' + k;
        }
    }
    return out.join('');
}
function get__type(v) {
    if (v == null) {
        return 0;
    }
    switch (Object.prototype.toString.call(v)) {
    case '[object String]':
        return 6;
    case '[object Array]':
        return 5;
    case '[object Object]':
        return 4;
    case '[object Number]':
        return 2;
    case '[object Boolean]':
        return 1;
    }
    return -1;
}
// Merges source into target: an array target takes the source's elements
// appended; an object target takes each member of the source, merged into
// its own member when both are objects, replacing it otherwise. When either
// side is not an object the source replaces the target.
function get__extend(target, source) {
    var i, k;
    if (target === null || typeof target !== 'object' || source === null || typeof source !== 'object') {
        return source;
    }
    if (Object.prototype.toString.call(target) === '[object Array]') {
        for (i = 0; i < source.length; i += 1) {
            target.push(source[i]);
        }
        return target;
    }
    for (k in source) {
        if (Object.prototype.hasOwnProperty.call(source, k)) {
            target[k] = get__extend(Object.prototype.hasOwnProperty.call(target, k) ? target[k] : undefined, source[k]);
        }
    }
    return target;
}
)JS";

}  // namespace

// The ScriptJson prelude: kJsonHead, whose get__count counts enumerated members less the two
// prototype names and whose get__type goes by typeof, followed by the JSON block.
const std::u16string& script_json_prelude() {
    // A function-local static is built on the first call, once even under concurrent first calls
    // as C++ guarantees, and the returned reference stays valid for the rest of the program.
    static const std::u16string text = std::u16string(kJsonHead) + kJsonObject;
    return text;
}

// The ScriptJsonStore prelude: kStoreHead's helpers, get__extend among them, followed by the same
// JSON block; ScriptJsonStore::init passes it to make_engine.
const std::u16string& script_json_store_prelude() {
    // Built once like the other prelude; the two strings share the JSON block's text but are
    // separate objects.
    static const std::u16string text = std::u16string(kStoreHead) + kJsonObject;
    return text;
}

}  // namespace json
