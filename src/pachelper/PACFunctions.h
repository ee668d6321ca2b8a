#pragma once

// The helper functions a proxy auto-configuration script may call, written in the
// script language itself. dnsResolve and myIpAddress are the helper's own native
// functions (the parent answers them); everything else here works on the strings it is
// given and on the clock.

inline constexpr const char* kPACFunctions = R"PAC(
(function (global) {
    var DAYS = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
    var MONTHS = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

    function lower(text) { return String(text).toLowerCase(); }

    // Splits off a trailing "GMT" argument; the rest are the range's bounds.
    function timeArguments(list) {
        var args = Array.prototype.slice.call(list);
        var gmt = args.length > 0 && args[args.length - 1] === 'GMT';
        if (gmt)
            args.pop();
        return { args: args, gmt: gmt, now: new Date() };
    }

    function integer(value) {
        var number = Number(value);
        return isFinite(number) && Math.floor(number) === number ? number : null;
    }

    function within(current, from, to, inclusiveEnd) {
        if (from <= to)
            return current >= from && (inclusiveEnd ? current <= to : current < to);
        return current >= from || (inclusiveEnd ? current <= to : current < to);
    }

    function ipv4Number(text) {
        var parts = String(text).split('.');
        if (parts.length !== 4)
            return null;
        var value = 0;
        for (var i = 0; i < 4; ++i) {
            if (!/^[0-9]{1,3}$/.test(parts[i]) || Number(parts[i]) > 255)
                return null;
            value = value * 256 + Number(parts[i]);
        }
        return value;
    }

    global.isPlainHostName = function (host) {
        return String(host).indexOf('.') < 0;
    };

    global.dnsDomainIs = function (host, domain) {
        host = lower(host);
        domain = lower(domain);
        return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
    };

    global.localHostOrDomainIs = function (host, hostdom) {
        host = lower(host);
        hostdom = lower(hostdom);
        return host === hostdom || (host.indexOf('.') < 0 && hostdom.indexOf(host + '.') === 0);
    };

    global.dnsDomainLevels = function (host) {
        return String(host).split('.').length - 1;
    };

    global.isResolvable = function (host) {
        return global.dnsResolve(host) !== null;
    };

    global.isInNet = function (host, pattern, mask) {
        var address = ipv4Number(host);
        if (address === null) {
            var resolved = global.dnsResolve(host);
            address = resolved === null ? null : ipv4Number(resolved);
        }
        var base = ipv4Number(pattern);
        var bits = ipv4Number(mask);
        if (address === null || base === null || bits === null)
            return false;
        var high = function (value) { return Math.floor(value / 65536); };
        var low = function (value) { return value % 65536; };
        return (high(address) & high(bits)) === (high(base) & high(bits)) && (low(address) & low(bits)) === (low(base) & low(bits));
    };

    global.shExpMatch = function (text, pattern) {
        var expression = '^';
        pattern = String(pattern);
        for (var i = 0; i < pattern.length; ++i) {
            var c = pattern.charAt(i);
            if (c === '*')
                expression += '.*';
            else if (c === '?')
                expression += '.';
            else if ('\\^$.|+()[]{}/'.indexOf(c) >= 0)
                expression += '\\' + c;
            else
                expression += c;
        }
        return new RegExp(expression + '$').test(String(text));
    };

    global.weekdayRange = function () {
        var t = timeArguments(arguments);
        var today = t.gmt ? t.now.getUTCDay() : t.now.getDay();
        var first = DAYS.indexOf(t.args[0]);
        if (first < 0 || t.args.length > 2)
            return false;
        if (t.args.length === 1)
            return today === first;
        var last = DAYS.indexOf(t.args[1]);
        return last >= 0 && within(today, first, last, true);
    };

    global.dateRange = function () {
        var t = timeArguments(arguments);
        var current = {
            d: t.gmt ? t.now.getUTCDate() : t.now.getDate(),
            m: t.gmt ? t.now.getUTCMonth() : t.now.getMonth(),
            y: t.gmt ? t.now.getUTCFullYear() : t.now.getFullYear()
        };
        var parts = [];
        for (var i = 0; i < t.args.length; ++i) {
            var month = MONTHS.indexOf(t.args[i]);
            var number = integer(t.args[i]);
            if (month >= 0)
                parts.push({ kind: 'm', value: month });
            else if (number !== null && number >= 1)
                parts.push({ kind: number > 31 ? 'y' : 'd', value: number });
            else
                return false;
        }
        if (parts.length === 1)
            return current[parts[0].kind] === parts[0].value;
        if (parts.length === 0 || parts.length % 2 !== 0 || parts.length > 6)
            return false;
        var half = parts.length / 2;
        var kinds = {};
        for (var j = 0; j < half; ++j) {
            if (parts[j].kind !== parts[j + half].kind || kinds[parts[j].kind])
                return false;
            kinds[parts[j].kind] = true;
        }
        // Years, then months, then days, as one comparable number.
        function value(source) {
            return (kinds.y ? source.y * 10000 : 0) + (kinds.m ? source.m * 100 : 0) + (kinds.d ? source.d : 0);
        }
        function bound(list) {
            var date = {};
            for (var k = 0; k < list.length; ++k)
                date[list[k].kind] = list[k].value;
            return value(date);
        }
        return within(value(current), bound(parts.slice(0, half)), bound(parts.slice(half)), true);
    };

    global.timeRange = function () {
        var t = timeArguments(arguments);
        var n = [];
        for (var i = 0; i < t.args.length; ++i) {
            var number = integer(t.args[i]);
            if (number === null || number < 0)
                return false;
            n.push(number);
        }
        var h = t.gmt ? t.now.getUTCHours() : t.now.getHours();
        var m = t.gmt ? t.now.getUTCMinutes() : t.now.getMinutes();
        var s = t.gmt ? t.now.getUTCSeconds() : t.now.getSeconds();
        switch (n.length) {
        case 1:
            return h === n[0];
        case 2:
            return within(h, n[0], n[1], false);
        case 4:
            return within(h * 60 + m, n[0] * 60 + n[1], n[2] * 60 + n[3], false);
        case 6:
            return within(h * 3600 + m * 60 + s, n[0] * 3600 + n[1] * 60 + n[2], n[3] * 3600 + n[4] * 60 + n[5], true);
        default:
            return false;
        }
    };
})(this);
)PAC";
