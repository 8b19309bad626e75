// Once loaded, the page works offline: a service worker keeps its files.
'use strict';
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('service-worker.js').catch(function () {});
}
