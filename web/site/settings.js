// The configure dialog's settings as a form: the same ranges, steps and
// defaults, read and written through the image's settings service (the
// registry text in localStorage), each change stored at once. The settings
// can be taken away as a registry.reg file and brought back.
'use strict';
var RicochetSettings = (function () {
  var image = null;
  var form = document.getElementById('settings');
  var status = document.getElementById('settings-status');
  var fields = ['sensitivity', 'weight', 'maximumSpeed', 'sleepModeDelay', 'balanceGainFrequency'];

  function el(id) { return document.getElementById(id); }

  function showOutputs() {
    form.querySelectorAll('output').forEach(function (output) {
      output.value = el(output.htmlFor.value).value;
    });
    el('sleepModeDelay').disabled = !el('sleepMode').checked;
  }

  function fill(values) {
    var select = el('object');
    select.textContent = '';
    values.objects.forEach(function (name) {
      var option = document.createElement('option');
      option.value = option.textContent = name;
      select.appendChild(option);
    });
    // The stored object by the start of its name, letter case ignored; else the first.
    var stored = values.object.toLowerCase();
    var chosen = values.objects.findIndex(function (name) { return stored !== '' && name.toLowerCase().startsWith(stored); });
    select.selectedIndex = chosen >= 0 ? chosen : 0;
    fields.forEach(function (name) { el(name).value = values[name]; });
    el('mute').checked = values.mute !== 0;
    el('sleepMode').checked = values.sleepMode !== 0;
    el('videoSize').value = values.videoWidth === 352 && values.videoHeight === 288 ? '352x288' : '320x240';
    showOutputs();
  }

  function read() { fill(JSON.parse(image.UTF8ToString(image._hv_page_settings()))); }

  function clamp(input) {
    var v = Math.round(Number(input.value));
    var min = Number(input.min), max = Number(input.max), step = Number(input.step) || 1;
    if (!isFinite(v)) v = Number(input.defaultValue);
    v = Math.min(max, Math.max(min, v));
    v = min + Math.round((v - min) / step) * step;
    input.value = v;
    return v;
  }

  function save() {
    var size = el('videoSize').value.split('x').map(Number);
    var object = RicochetLoader.cString(image, el('object').value);
    var ok = image._hv_page_save_settings(object, clamp(el('sensitivity')), clamp(el('weight')),
                                          clamp(el('maximumSpeed')), el('mute').checked ? 1 : 0,
                                          el('sleepMode').checked ? 1 : 0, clamp(el('sleepModeDelay')),
                                          clamp(el('balanceGainFrequency')), size[0], size[1]);
    image._free(object);
    status.textContent = ok ? 'Saved.' : 'The settings could not be stored (is this site allowed to keep data?).';
    showOutputs();
  }

  function exportLink() {
    var link = el('export-settings');
    link.addEventListener('click', function () {
      var text = localStorage.getItem('halvard/registry.reg') || 'REGEDIT4\r\n\r\n';
      link.href = URL.createObjectURL(new Blob([RicochetLoader.textToBytes(text)], {type: 'text/plain'}));
    });
    el('import-settings').addEventListener('change', function (event) {
      var file = event.target.files[0];
      if (!file) return;
      file.arrayBuffer().then(function (buffer) {
        var text = RicochetLoader.bytesToText(new Uint8Array(buffer));
        if (!/^REGEDIT4\r?\n/.test(text)) {
          status.textContent = file.name + ' is not a REGEDIT4 settings file; nothing was changed.';
          return;
        }
        localStorage.setItem('halvard/registry.reg', text);
        read();
        status.textContent = 'Imported ' + file.name + '.';
      });
    });
  }

  function start() {
    return RicochetLoader.instance({}).then(function (instance) {
      image = instance;
      read();
      form.addEventListener('input', showOutputs);
      form.addEventListener('change', save);
      exportLink();
    }, function (error) {
      status.textContent = 'The settings cannot be shown: ' + error.message;
    });
  }

  return {start: start, read: function () { if (image) read(); }};
})();
