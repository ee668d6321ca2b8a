// In-page helpers of the web panes. Evaluated once per page before the calls that need
// them; every call answers text (or a value the web view turns into text).

function k_getSubDomain() {
    // The site's own name: "example" for www.example.com, news.example.co.uk and
    // example.org; the whole host for an address or a single-label host.
    var host = (location.hostname || "").toLowerCase();
    if (!host)
        return "";
    if (/^[0-9.]+$/.test(host) || host.indexOf(":") >= 0)
        return host;
    var labels = host.split(".");
    if (labels.length < 2)
        return host;
    var last = labels.length - 1;
    // A country suffix under a short second level ("co.uk", "com.au").
    if (labels.length > 2 && labels[last].length === 2 && labels[last - 1].length <= 3)
        last -= 1;
    return labels[last - 1];
}

function getRSSfeed() {
    var links = document.getElementsByTagName("link");
    for (var i = 0; i < links.length; i++) {
        var link = links[i];
        var rel = (link.getAttribute("rel") || "").toLowerCase();
        var type = (link.getAttribute("type") || "").toLowerCase();
        if (rel.indexOf("alternate") < 0)
            continue;
        if (type !== "application/rss+xml" && type !== "application/atom+xml")
            continue;
        var href = link.getAttribute("href");
        if (!href)
            continue;
        try {
            return new URL(href, document.baseURI).href;
        } catch (e) {
            return href;
        }
    }
    return "";
}

// The text of the page's paragraphs that read like prose.
function k_paragraphText(root) {
    var total = 0;
    var paragraphs = (root || document).getElementsByTagName("p");
    for (var i = 0; i < paragraphs.length; i++) {
        var text = (paragraphs[i].textContent || "").replace(/\s+/g, " ").trim();
        if (text.length >= 80 && text.indexOf(" ") >= 0)
            total += text.length;
    }
    return total;
}

function isArticle() {
    if (!document.body)
        return false;
    return k_paragraphText(document.body) >= 600;
}

var k_fontPercent = 100;

function k_applyFontSize() {
    if (document.body)
        document.body.style.fontSize = k_fontPercent + "%";
    return String(k_fontPercent);
}

function increaseFontSize() {
    k_fontPercent = Math.min(k_fontPercent + 10, 300);
    return k_applyFontSize();
}

function decreaseFontSize() {
    k_fontPercent = Math.max(k_fontPercent - 10, 50);
    return k_applyFontSize();
}

// The links and images under a page point, innermost first:
// "A||<link>||<text>" and "IMG||<image address>" joined by "::".
function kGetElementsAt(x, y) {
    var tags = [];
    var element = document.elementFromPoint(x, y);
    while (element && element.tagName) {
        var tag = element.tagName.toUpperCase();
        if (tag === "A" && element.getAttribute("href"))
            tags.push("A||" + element.href + "||" + (element.textContent || "").trim());
        else if (tag === "IMG" && element.getAttribute("src"))
            tags.push("IMG||" + element.src);
        element = element.parentNode;
    }
    return tags.join("::");
}

function kGetElementsAtText(x, y) {
    var element = document.elementFromPoint(x, y);
    if (!element)
        return "";
    return (element.textContent || "").replace(/\s+/g, " ").trim();
}

function getWebSelection() {
    var selection = window.getSelection ? window.getSelection() : null;
    return selection ? selection.toString() : "";
}

// Marks every occurrence of a word in the page's text (case-insensitive) with a span of
// the given class; answers the spans made, in document order, at most `limit`.
function k_markAll(word, className, limit) {
    var marks = [];
    if (!word || !document.body)
        return marks;
    var needle = word.toLowerCase();
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
    var nodes = [];
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var parent = node.parentNode;
        var name = parent && parent.nodeName ? parent.nodeName.toUpperCase() : "";
        if (name !== "SCRIPT" && name !== "STYLE")
            nodes.push(node);
    }
    for (var i = 0; i < nodes.length && marks.length < limit; i++) {
        var current = nodes[i];
        var index = current.nodeValue.toLowerCase().indexOf(needle);
        while (index >= 0 && marks.length < limit) {
            var match = current.splitText(index);
            var rest = match.splitText(word.length);
            var span = document.createElement("span");
            span.className = className;
            match.parentNode.insertBefore(span, match);
            span.appendChild(match);
            marks.push(span);
            current = rest;
            index = current.nodeValue.toLowerCase().indexOf(needle);
        }
    }
    return marks;
}

function k_unmarkAll(className) {
    if (!document.body)
        return;
    var spans = document.getElementsByClassName(className);
    for (var i = spans.length - 1; i >= 0; i--) {
        var span = spans[i];
        var parent = span.parentNode;
        while (span.firstChild)
            parent.insertBefore(span.firstChild, span);
        parent.removeChild(span);
        if (parent.normalize)
            parent.normalize();
    }
}

// Find on page.
var JSL = {
    marks: [],
    index: -1,
    started: false,
    main: function () {
        this.started = true;
        this.close();
        return "";
    },
    openToolbar: function () {
        this.started = true;
        return "";
    },
    setKW: function (word) {
        this.close();
        this.marks = k_markAll(word, "jsl-mark", 100);
        this.index = -1;
        if (this.marks.length)
            this.next(1);
        return String(this.marks.length);
    },
    next: function (step) {
        if (!this.marks.length)
            return "0";
        if (this.index >= 0)
            this.marks[this.index].style.backgroundColor = "yellow";
        this.index = (this.index + step + this.marks.length) % this.marks.length;
        var mark = this.marks[this.index];
        mark.style.backgroundColor = "orange";
        if (mark.scrollIntoView)
            mark.scrollIntoView(false);
        return String(this.index + 1);
    },
    close: function () {
        k_unmarkAll("jsl-mark");
        this.marks = [];
        this.index = -1;
        return "";
    }
};

var MyApp_SearchResultCount = 0;

function MyApp_HighlightAllOccurencesOfString(word) {
    MyApp_RemoveAllHighlights();
    var marks = k_markAll(word, "MyAppHighlight", Infinity);
    for (var i = 0; i < marks.length; i++)
        marks[i].style.backgroundColor = "yellow";
    MyApp_SearchResultCount = marks.length;
    return MyApp_SearchResultCount;
}

function MyApp_RemoveAllHighlights() {
    k_unmarkAll("MyAppHighlight");
    MyApp_SearchResultCount = 0;
}
