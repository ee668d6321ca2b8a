// Page translation for the application's panes: $.fn.translate(from, to, done) collects the
// visible text of the chosen elements, hands it to the application in batches over the
// view's message channel, writes each translation back in place and calls done once every
// batch has come back (translated or not). A block's text goes as one text, its inline
// elements' bounds marked, so that a sentence is translated whole and not word by word
// between its links and bold words; a batch never ends inside a block. The application talks to the translation
// service; the page never sees the service or its key. Running the script again keeps the
// batches under way, and a jQuery put into the page afresh gets the plug-in again.
(function($) {
if (!$ || !$.fn || $.fn.translate)
    return;
var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tellora;
var skipped = { SCRIPT : 1, STYLE : 1, NOSCRIPT : 1, TEMPLATE : 1, TEXTAREA : 1, CODE : 1, PRE : 1, SVG : 1 };
// Large batches: each costs the translation service a start of its translation program,
// so an ordinary page goes in one. The application takes batches of up to 2000 texts and
// 88 KiB, counted in the UTF-8 bytes of the message; these stay a little under that.
var maxTexts = 2000;
var maxBytes = 80000;
var maxGroupBytes = 20000;
// A page with more text than this is refused whole rather than sent in hundreds of
// batches.
var maxPageChars = 1000000;
// Batches under way at once; the rest wait their turn.
var maxInFlight = 3;
var state = window.tr146 ? window.tr146.state : { pending : {}, nextId : 1, queue : [], inFlight : 0 };
var pending = state.pending;

function utf8Length(text)
{
    var length = 0;
    for (var i = 0; i < text.length; ++i) {
        var code = text.charCodeAt(i);
        length += code < 0x80 ? 1 : code < 0x800 ? 2 : (code >= 0xD800 && code < 0xDC00) ? 2 : 3;
    }
    return length;
}

function sendNext()
{
    while (state.inFlight < maxInFlight && state.queue.length > 0) {
        var message = state.queue.shift();
        state.inFlight += 1;
        channel.postMessage(message);
    }
}

function isVisible(element)
{
    if (!element || skipped[element.nodeName.toUpperCase()])
        return false;
    for (var e = element; e && e.nodeType === 1; e = e.parentNode) {
        if (skipped[e.nodeName.toUpperCase()])
            return false;
    }
    return element.getClientRects().length > 0;
}

// Inline elements (links, bold words) stay inside their block's sentence; anything else,
// and a line break, ends it.
function isInline(element, displays)
{
    if (element.nodeName.toUpperCase() === 'BR')
        return false;
    if (!displays.has(element))
        displays.set(element, window.getComputedStyle(element).display === 'inline');
    return displays.get(element);
}

function blockOf(element, displays)
{
    while (element.parentNode && element.parentNode.nodeType === 1 && isInline(element, displays))
        element = element.parentNode;
    return element;
}

// The visible text nodes in groups, one a run of text inside one block. White space alone
// between two of a group's nodes is noted in `spaced`, so that their words stay apart.
function textGroups(root, spaced)
{
    var groups = [];
    var current = null;
    var currentBlock = null;
    var gap = false;
    var displays = new Map();
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT, null);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType === 1) {
            if (!isInline(node, displays))
                current = null;
            continue;
        }
        if (!/\S/.test(node.nodeValue)) {
            gap = true;
            continue;
        }
        if (!isVisible(node.parentNode))
            continue;
        var block = blockOf(node.parentNode, displays);
        if (!current || block !== currentBlock) {
            current = [];
            currentBlock = block;
            groups.push(current);
        }
        if (current.length > 0 && gap)
            spaced.add(node);
        gap = false;
        current.push(node);
    }
    return groups;
}

function escapeHTML(text)
{
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// A group as the text sent: its nodes' text, white space folded, with a mark where one node
// ends and the next begins.
var mark = '<wbr>';
function groupText(nodes, spaced)
{
    return nodes.map(function(node, i) {
        return (i > 0 ? (spaced.has(node) ? ' ' : '') + mark : '') + escapeHTML(node.nodeValue.replace(/\s+/g, ' '));
    }).join('').trim();
}

// The translation of a group, one text a node, read as markup that is never shown; nothing
// when the marks did not come back one for one.
function groupTranslation(html, count)
{
    var body;
    try {
        body = new DOMParser().parseFromString('<body>' + html, 'text/html').body;
    } catch (e) {
        return null;
    }
    var pieces = [''];
    var walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT, null);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.nodeType === 3)
            pieces[pieces.length - 1] += node.nodeValue;
        else if (node.nodeName.toUpperCase() === 'WBR')
            pieces.push('');
    }
    return pieces.length === count ? pieces : null;
}

// Groups too long for one batch go in parts.
function splitLongGroups(groups)
{
    var parts = [];
    groups.forEach(function(nodes) {
        var part = [];
        var bytes = 0;
        nodes.forEach(function(node) {
            var length = utf8Length(node.nodeValue) + mark.length;
            if (part.length > 0 && bytes + length > maxGroupBytes) {
                parts.push(part);
                part = [];
                bytes = 0;
            }
            part.push(node);
            bytes += length;
        });
        parts.push(part);
    });
    return parts;
}

// Leading and trailing white space stays where the page had it.
function rewrite(node, text)
{
    var value = node.nodeValue;
    var lead = value.match(/^\s*/)[0];
    var trail = value.match(/\s*$/)[0];
    node.nodeValue = lead + text + trail;
}

function finish(job)
{
    if (job.finished)
        return;
    job.finished = true;
    job.done();
}

if (window.tr146) {
    install();
    return;
}

window.tr146 = {
    state : state,
    deliver : function(id, texts) {
        var batch = pending[id];
        if (!batch)
            return;
        delete pending[id];
        state.inFlight = Math.max(0, state.inFlight - 1);
        sendNext();
        if (texts && texts.length === batch.groups.length) {
            for (var i = 0; i < texts.length; ++i) {
                var nodes = batch.groups[i];
                var pieces = typeof texts[i] === 'string' ? groupTranslation(texts[i], nodes.length) : null;
                for (var n = 0; pieces && n < nodes.length; ++n)
                    rewrite(nodes[n], pieces[n].trim());
            }
        }
        batch.job.left -= 1;
        if (batch.job.left === 0)
            finish(batch.job);
    },
    // The translate call's window: its location change is the completion, which goes to
    // the application as a message instead of a navigation.
    window : {
        set location(address) {
            if (channel)
                channel.postMessage(String(address));
        },
        get location() { return window.location; }
    }
};

install();

function install()
{
    $.fn.translate = function(from, to, done) {
        // A translation asked for again replaces the one under way, whose batches the
        // application has dropped.
        Object.keys(pending).forEach(function(id) { delete pending[id]; });
        state.queue.length = 0;
        state.inFlight = 0;
        var groups = [];
        var spaced = new Set();
        this.each(function () { groups = groups.concat(textGroups(this, spaced)); });
        groups = splitLongGroups(groups);
        var job = { left: 0, finished: false, done: typeof done === 'function' ? done : function () { } };
        var batches = [];
        var current = null;
        for (var i = 0; i < groups.length; ++i) {
            var text = groupText(groups[i], spaced);
            var bytes = utf8Length(JSON.stringify(text)) + 1;
            if (!current || current.groups.length >= maxTexts || current.bytes + bytes > maxBytes) {
                current = { groups : [], texts : [], chars : 0, bytes : 200 };
                batches.push(current);
            }
            current.groups.push(groups[i]);
            current.texts.push(text);
            current.chars += text.length;
            current.bytes += bytes;
        }
        var total = batches.reduce(function(sum, batch) { return sum + batch.chars; }, 0);
        if (channel && total > maxPageChars)
            channel.postMessage(JSON.stringify({ tr146 : 0, tooLong : total }));
        if (!channel || batches.length === 0 || total > maxPageChars) {
            setTimeout(function () { finish(job); }, 0);
            return this;
        }
        job.left = batches.length;
        batches.forEach(function(batch) {
            var id = state.nextId++;
            pending[id] = { groups: batch.groups, job: job };
            state.queue.push(JSON.stringify({ tr146 : id, source : from || 'auto', target : to, format : 'html', q : batch.texts }));
        });
        sendNext();
        return this;
    };
}
})(window.jQuery);
