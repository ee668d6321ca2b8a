// Reader mode: turns the page into its article (title, then the block with the most
// prose) and reports back with the command "lumorande://readerFinished=<N>", posted to the
// web view's own message handler (which the page's scripts cannot reach).

var articleReader = {
    // Elements that never belong to an article.
    dropped: ["script", "style", "iframe", "object", "embed", "form", "input", "button", "select",
        "textarea", "nav", "aside", "footer", "header", "noscript"],

    score: function (element) {
        var score = 0;
        var paragraphs = element.getElementsByTagName("p");
        for (var i = 0; i < paragraphs.length; i++) {
            var text = (paragraphs[i].textContent || "").replace(/\s+/g, " ").trim();
            if (text.length >= 25)
                score += text.length + 10 * (text.split(",").length - 1);
        }
        return score;
    },

    // The block holding the article: the element whose own paragraphs weigh most.
    findContent: function () {
        var best = null;
        var bestScore = 0;
        var candidates = document.body ? document.body.getElementsByTagName("*") : [];
        for (var i = 0; i < candidates.length; i++) {
            var element = candidates[i];
            var name = element.nodeName.toLowerCase();
            if (name !== "div" && name !== "article" && name !== "section" && name !== "main" && name !== "td")
                continue;
            var score = this.score(element);
            // A wrapper scores like its best child; prefer the inner block.
            if (score > bestScore || (score === bestScore && best && best.contains(element))) {
                best = element;
                bestScore = score;
            }
        }
        return best || document.body;
    },

    clean: function (root) {
        for (var d = 0; d < this.dropped.length; d++) {
            var found = root.getElementsByTagName(this.dropped[d]);
            for (var i = found.length - 1; i >= 0; i--)
                found[i].parentNode.removeChild(found[i]);
        }
        var all = root.getElementsByTagName("*");
        for (var j = 0; j < all.length; j++) {
            var element = all[j];
            element.removeAttribute("style");
            element.removeAttribute("class");
            var attributes = element.attributes ? Array.prototype.slice.call(element.attributes) : [];
            for (var a = 0; a < attributes.length; a++) {
                if (/^on/i.test(attributes[a].name))
                    element.removeAttribute(attributes[a].name);
            }
        }
        return root;
    },

    init: function (pane) {
        var title = document.title || "";
        var address = location.href;
        var content = this.clean(this.findContent().cloneNode(true));

        var article = document.createElement("div");
        article.id = "karticle";
        var heading = document.createElement("h1");
        var link = document.createElement("a");
        link.id = "ktitle";
        link.setAttribute("href", address);
        link.textContent = title;
        heading.appendChild(link);
        article.appendChild(heading);
        article.appendChild(content);

        var style = document.createElement("style");
        style.textContent = "body{margin:0 auto;max-width:40em;padding:1em;font:18px/1.5 Georgia,serif;color:#222;background:#fff}"
            + "img{max-width:100%;height:auto}#ktitle{color:#222;text-decoration:none}";
        var head = document.head || document.getElementsByTagName("head")[0];
        if (head) {
            var old = head.getElementsByTagName("style");
            for (var i = old.length - 1; i >= 0; i--)
                old[i].parentNode.removeChild(old[i]);
            var sheets = head.getElementsByTagName("link");
            for (var s = sheets.length - 1; s >= 0; s--) {
                if ((sheets[s].getAttribute("rel") || "").toLowerCase().indexOf("stylesheet") >= 0)
                    sheets[s].parentNode.removeChild(sheets[s]);
            }
            head.appendChild(style);
        }
        while (document.body.firstChild)
            document.body.removeChild(document.body.firstChild);
        document.body.appendChild(article);
        document.title = title;

        var number = parseInt(pane, 10);
        var handlers = window.webkit && window.webkit.messageHandlers;
        if (number >= 1 && number <= 6 && handlers && handlers.tellora)
            handlers.tellora.postMessage("lumorande://readerFinished=" + number);
        return "";
    }
};
