// Keeps the page's files, so that Ricochet starts without a network once it
// was loaded: served from the cache, renewed from the network when there is one.
'use strict';
var kCache = 'ricochet-1';
var kFiles = ['./', 'index.html', 'ricochet.css', 'loader.js', 'settings.js', 'ricochet.js', 'offline.js',
              'Ricochet.js', 'Ricochet.wasm'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(kCache).then(function (cache) { return cache.addAll(kFiles); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n !== kCache; }).map(function (n) { return caches.delete(n); }));
  }));
});

self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  event.respondWith(fetch(event.request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(kCache).then(function (cache) { cache.put(event.request, copy); });
    }
    return response;
  }, function () {
    return caches.match(event.request, {ignoreSearch: true});
  }));
});
