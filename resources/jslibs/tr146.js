// Page translation for the application's panes: $.fn.translate(from, to, done) collects the
// visible text of the chosen elements, hands it to the application in batches over the
// view's message channel, writes each translation back in place and calls done once every
// batch has come back (translated or not). The application talks to the translation
// service; the page never sees the service or its key. Running the script again keeps the
// batches under way.
(function ($) {
    if (!$ || !$.fn || window.tr146)
        return;
    var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tellora;
    var skipped = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TEXTAREA: 1, CODE: 1, PRE: 1, SVG: 1 };
    var maxTexts = 40;
    var maxChars = 4000;
    var pending = {};
    var nextId = 1;

    function isVisible(element) {
        if (!element || skipped[element.nodeName.toUpperCase()])
            return false;
        for (var e = element; e && e.nodeType === 1; e = e.parentNode) {
            if (skipped[e.nodeName.toUpperCase()])
                return false;
        }
        return element.getClientRects().length > 0;
    }

    function textNodes(root) {
        var nodes = [];
        var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            if (/\S/.test(node.nodeValue) && isVisible(node.parentNode))
                nodes.push(node);
        }
        return nodes;
    }

    // Leading and trailing white space stays where the page had it.
    function rewrite(node, text) {
        var value = node.nodeValue;
        var lead = value.match(/^\s*/)[0];
        var trail = value.match(/\s*$/)[0];
        node.nodeValue = lead + text + trail;
    }

    function finish(job) {
        if (job.finished)
            return;
        job.finished = true;
        job.done();
    }

    window.tr146 = {
        deliver: function (id, texts) {
            var batch = pending[id];
            if (!batch)
                return;
            delete pending[id];
            if (texts && texts.length === batch.nodes.length) {
                for (var i = 0; i < texts.length; ++i) {
                    if (typeof texts[i] === 'string')
                        rewrite(batch.nodes[i], texts[i]);
                }
            }
            batch.job.left -= 1;
            if (batch.job.left === 0)
                finish(batch.job);
        },
        // The translate call's window: its location change is the completion, which goes to
        // the application as a message instead of a navigation.
        window: {
            set location(address) {
                if (channel)
                    channel.postMessage(String(address));
            },
            get location() { return window.location; }
        }
    };

    $.fn.translate = function (from, to, done) {
        var nodes = [];
        this.each(function () { nodes = nodes.concat(textNodes(this)); });
        var job = { left: 0, finished: false, done: typeof done === 'function' ? done : function () { } };
        var batches = [];
        var current = null;
        for (var i = 0; i < nodes.length; ++i) {
            var text = nodes[i].nodeValue.trim();
            if (!current || current.nodes.length >= maxTexts || current.chars + text.length > maxChars) {
                current = { nodes: [], texts: [], chars: 0 };
                batches.push(current);
            }
            current.nodes.push(nodes[i]);
            current.texts.push(text);
            current.chars += text.length;
        }
        if (!channel || batches.length === 0) {
            setTimeout(function () { finish(job); }, 0);
            return this;
        }
        job.left = batches.length;
        batches.forEach(function (batch) {
            var id = nextId++;
            pending[id] = { nodes: batch.nodes, job: job };
            channel.postMessage(JSON.stringify({ tr146: id, source: from || 'auto', target: to, q: batch.texts }));
        });
        return this;
    };
})(window.jQuery);
