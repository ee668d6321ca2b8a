// In-page helpers of the web panes. The web view runs this at the start of every page, in
// the view's own script world (the page's scripts can neither see nor replace anything
// here), and the panes may evaluate it again before a call: a second run keeps the state of
// the first (zoom step, find marks). Everything lives in one namespace, TelloraPage; the
// global names at the end are the calls the panes make, and every call answers text (or a
// value the web view turns into text).

var TelloraPage = (typeof TelloraPage === "object" && TelloraPage) || (function () {
    // The site's own name: "example" for www.example.com, news.example.co.uk and
    // example.org; the whole host for an address or a single-label host.
    function subDomain() {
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

    function feedLink() {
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
    function paragraphText(root) {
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
        return paragraphText(document.body) >= 600;
    }

    // The page's text size in percent, one step of 10 at a time.
    var zoom = {
        percent: 100,
        step: function (change) {
            this.percent = Math.min(Math.max(this.percent + change, 50), 300);
            if (document.body)
                document.body.style.fontSize = this.percent + "%";
            return String(this.percent);
        }
    };

    // A tag-string field: the separators "::" and "||" cannot occur inside it.
    function field(text) {
        return String(text || "").replace(/\s+/g, " ").trim().replace(/:{2,}/g, ":").replace(/\|{2,}/g, "|");
    }

    // The links and images under a page point, innermost first: "A||<link>||<text>" and
    // "IMG||<image address>" joined by "::". The link travels percent-escaped, so that its
    // own escapes survive the one unescaping its reader does and no separator can occur in it.
    function elementsAt(x, y) {
        var tags = [];
        var element = document.elementFromPoint(x, y);
        while (element && element.tagName) {
            var tag = element.tagName.toUpperCase();
            if (tag === "A" && element.getAttribute("href"))
                tags.push("A||" + encodeURIComponent(element.href) + "||" + field(element.textContent));
            else if (tag === "IMG" && element.getAttribute("src"))
                tags.push("IMG||" + element.src);
            element = element.parentNode;
        }
        return tags.join("::");
    }

    function textAt(x, y) {
        var element = document.elementFromPoint(x, y);
        if (!element)
            return "";
        return (element.textContent || "").replace(/\s+/g, " ").trim();
    }

    function selection() {
        var current = window.getSelection ? window.getSelection() : null;
        return current ? current.toString() : "";
    }

    // Marks every occurrence of a word in the page's text (case-insensitive) with a span of
    // the given class; answers the spans made, in document order, at most `limit`.
    function markAll(word, className, limit) {
        var marks = [];
        if (!word || !document.body)
            return marks;
        var needle = String(word).toLowerCase();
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
                var rest = match.splitText(needle.length);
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

    function unmarkAll(className) {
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

    // Find on page: at most 100 marks, one of them current.
    var find = {
        marks: [],
        index: -1,
        main: function () {
            this.close();
            return "";
        },
        openToolbar: function () {
            return "";
        },
        setKW: function (word) {
            this.close();
            this.marks = markAll(word, "jsl-mark", 100);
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
            unmarkAll("jsl-mark");
            this.marks = [];
            this.index = -1;
            return "";
        }
    };

    // Every occurrence highlighted at once.
    var highlights = {
        count: 0,
        highlight: function (word) {
            this.remove();
            var marks = markAll(word, "TelloraHighlight", Infinity);
            for (var i = 0; i < marks.length; i++)
                marks[i].style.backgroundColor = "yellow";
            this.count = marks.length;
            return this.count;
        },
        remove: function () {
            unmarkAll("TelloraHighlight");
            this.count = 0;
        }
    };

    return {
        subDomain: subDomain,
        feedLink: feedLink,
        isArticle: isArticle,
        zoom: zoom,
        elementsAt: elementsAt,
        textAt: textAt,
        selection: selection,
        find: find,
        highlights: highlights
    };
})();

function k_getSubDomain() { return TelloraPage.subDomain(); }
function getRSSfeed() { return TelloraPage.feedLink(); }
function isArticle() { return TelloraPage.isArticle(); }
function increaseFontSize() { return TelloraPage.zoom.step(10); }
function decreaseFontSize() { return TelloraPage.zoom.step(-10); }
function kGetElementsAt(x, y) { return TelloraPage.elementsAt(x, y); }
function kGetElementsAtText(x, y) { return TelloraPage.textAt(x, y); }
function getWebSelection() { return TelloraPage.selection(); }
var JSL = TelloraPage.find;

// The count is read as a variable after a highlight; a second run keeps the last count.
var MyApp_SearchResultCount = TelloraPage.highlights.count;
function MyApp_HighlightAllOccurencesOfString(word) {
    MyApp_SearchResultCount = TelloraPage.highlights.highlight(word);
    return MyApp_SearchResultCount;
}
function MyApp_RemoveAllHighlights() {
    TelloraPage.highlights.remove();
    MyApp_SearchResultCount = 0;
}
