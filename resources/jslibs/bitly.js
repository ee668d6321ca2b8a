// Link shortening for the micro-blog share: getShortLink(link, text) hands the link to the
// application over the view's message channel; the application asks the shortening
// service (its host and key stay with the application) and opens the share page.
(function () {
    var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tellora;
    window.getShortLink = function (link, text) {
        if (channel)
            channel.postMessage(JSON.stringify({ shorten: String(link), text: String(text || '') }));
        return '';
    };
})();
