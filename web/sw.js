// The page's service worker: keeps the page, the program and the icons in the
// browser's cache on the first visit, so that the presentation starts and plays
// without a network afterwards. Workbox's precaching does the work; its files
// sit beside this one (workbox-*.js), copied from the npm packages at build time.
// scripts/build-web.sh writes the list of the page's files, each with a hash of
// its content, into the call below: a new build replaces the cached files at
// the next visit.
importScripts('workbox-sw.js');
workbox.setConfig({ modulePathPrefix: './', debug: false });
workbox.core.skipWaiting();
workbox.core.clientsClaim();
workbox.precaching.cleanupOutdatedCaches();
// Any query (?from, ?loop, ?stats) is the same page.
workbox.precaching.precacheAndRoute(PRECACHE_LIST, { ignoreURLParametersMatching: [/.*/], directoryIndex: 'index.html' });
