// Loads Ricochet's WebAssembly image: compiled once per page, instantiated
// anew for every run (as the desktop saver's module is loaded for every
// run) and once for the settings form.
'use strict';
var RicochetLoader = (function () {
  var compiled = null;

  function compile() {
    if (!compiled) {
      compiled = fetch('Ricochet.wasm').then(function (response) {
        if (!response.ok) throw new Error('Ricochet.wasm: ' + response.status + ' ' + response.statusText);
        return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(response)
                                            : response.arrayBuffer().then(function (b) { return WebAssembly.compile(b); });
      });
    }
    return compiled;
  }

  // A new instance; `options` go to the image (hvCamera, preRun, ...).
  function instance(options) {
    return compile().then(function (module) {
      var settings = Object.assign({
        instantiateWasm: function (imports, done) {
          WebAssembly.instantiate(module, imports).then(function (i) { done(i, module); });
          return {};
        },
        print: function (text) { console.log(text); },
        printErr: function (text) { console.warn(text); },
      }, options || {});
      return createRicochet(settings);
    });
  }

  // Bytes and the one-byte-a-character strings that localStorage keeps.
  function bytesToText(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return text;
  }
  function textToBytes(text) {
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xFF;
    return bytes;
  }
  function cString(image, text) {
    var length = image.lengthBytesUTF8(text) + 1;
    var pointer = image._malloc(length);
    image.stringToUTF8(text, pointer, length);
    return pointer;
  }

  return {compile: compile, instance: instance, bytesToText: bytesToText, textToBytes: textToBytes, cString: cString};
})();
