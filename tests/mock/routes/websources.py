"""Pages of the forum, the news service and the random-picture services.

Every path begins with /ws/<token>/<variant>/, so a test points the
settings at http://127.0.0.1:<port>/ws/<token>/<variant> and picks what the
server answers:

    .../portal.php          good | nomarker | garbage | huge | error
    .../forum.php           good | heightonly | nomarker
    .../mcbbsNews/          good | html | object | empty | many
    .../api/random.php      good | relative | none | missing | badscheme
    /ws/<token>/pic/<name>  the picture bytes "PICTURE:<name>"
"""

import json

from mock_core import Reply, route

HTML = [("Content-Type", "text/html; charset=utf-8")]

PORTAL_START = ('<div id="slideshow_3" class="slideshow" style="overflow: hidden;">'
                '<div class="slideshow_item">')
PORTAL_END = "</div></div></div></div></div></div></div>"


def portal_item(link, title, picture):
    return ('<div class="image"><a href="%s"  title="%s"  target="_blank"><img src="%s" alt="%s" /></a></div>'
            % (link, title, picture, title))


@route(r"/ws/(?P<tok>[^/]+)/(?P<variant>[^/]+)/portal\.php")
def portal(req, tok, variant):
    if variant == "error":
        return Reply(500, HTML, "<html>server error</html>")
    if variant == "garbage":
        return Reply(200, HTML, bytes(range(256)) * 40)
    if variant == "nomarker":
        return Reply(200, HTML, "<html><body>" + portal_item("a", "b", "c") + "</body></html>")
    items = [portal_item("thread-1-1-1.html", "第一张", "https://attachment.example/1.jpg"),
             portal_item("https://www.mcbbs.net/thread-2-1-1.html", "second", "https://attachment.example/2.png"),
             portal_item("forum.php?mod=viewthread&amp;tid=3", "三", "/static/3.jpg")]
    block = PORTAL_START + '</div><div class="slideshow_item">'.join(items) + PORTAL_END
    page = "<html><head><title>门户</title></head><body>" + block + "<div>tail</div></body></html>"
    if variant == "huge":
        page += "<!--" + "x" * (5 << 20) + "-->"
    return Reply(200, HTML, page)


@route(r"/ws/(?P<tok>[^/]+)/(?P<variant>[^/]+)/forum\.php")
def front(req, tok, variant):
    size = 'height="300"' if variant == "heightonly" else 'width="650" height="300"'
    block = ('<div class="slideshow">\r\n<ul class="slideshow">\r\n'
             '<li style="display: block;"><a href="thread-9-1-1.html" target="_blank">'
             '<img src="https://p.example/1.jpg" %s /></a><span class="title">标题一</span></li>\r\n'
             '<li><a href="https://www.mcbbs.net/thread-8.html" target="_blank">'
             '<img src="https://p.example/2.jpg" %s /></a><span class="title">标题二</span></li>\r\n'
             '<li><a href="forum-3.html" target="_blank"></a></li>\r\n'
             '</ul>\r\n</div>\r\n' % (size, size))
    script = '<script type="text/javascript">\r\nrunslideshow();</script>'
    if variant == "nomarker":
        return Reply(200, HTML, "<html>" + block + "</html>")
    return Reply(200, HTML, "<html><body>" + block + script + "</body></html>")


@route(r"/ws/(?P<tok>[^/]+)/(?P<variant>[^/]+)/mcbbsNews/")
def news(req, tok, variant):
    js = [("Content-Type", "application/json; charset=utf-8")]
    if variant == "html":
        return Reply(200, HTML, "<html>not json</html>")
    if variant == "object":
        return Reply(200, js, '{"title": "x"}')
    if variant == "empty":
        return Reply(200, js, "")
    if variant == "many":
        return Reply(200, js, json.dumps([{"title": str(i)} for i in range(5000)]))
    items = [{"title": "新闻一", "classify": "公告", "time": "2020-1-1", "link": "https://news.example/1"},
             {"title": "two", "link": "https://news.example/2", "extra": [1, 2]}]
    return Reply(200, js, json.dumps(items, ensure_ascii=False))


@route(r"/ws/(?P<tok>[^/]+)/(?P<variant>[^/]+)/(?P<path>api/random\.php|random|api/pictures/random/|api/api\.php|acg/img\.php)")
def picture_service(req, tok, variant, path):
    host = "http://127.0.0.1:%d" % req.port
    if variant == "none":
        return Reply(200, [("Content-Type", "application/json")], '{"url": "x"}')
    if variant == "relative":
        location = "/ws/%s/pic/relative.jpg" % tok
    elif variant == "missing":
        location = host + "/ws/%s/nothing-here" % tok
    elif variant == "badscheme":
        location = "file:///C:/windows/win.ini"
    else:
        location = host + "/ws/%s/pic/wall paper %s.jpg" % (tok, path.replace("/", "_"))
    return Reply(302, [("Location", location)], "")


@route(r"/ws/(?P<tok>[^/]+)/pic/(?P<name>.+)")
def picture(req, tok, name):
    from urllib.parse import unquote
    return Reply(200, [("Content-Type", "image/jpeg")], ("PICTURE:" + unquote(name)).encode("utf-8"))
