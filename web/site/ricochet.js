// The page's host: asks for the camera, runs the saver in a new instance
// of the image on the canvas, one refresh at a time, and ends it on a key,
// a click outside its picture, or when the page is left (the deactivation
// that ends a saver on the desktop). What the saver's module needs of the
// page is handed to it on its Module object: hvCamera (the camera plug-in's
// stream), hvAudioContext (its clicks), hvMessageBox (its error report).
'use strict';
var Ricochet = (function () {
  function el(id) { return document.getElementById(id); }
  var canvas = el('screen');
  var context2d = canvas.getContext('2d');
  var startButton = el('start');
  var statusLine = el('status');
  var fpsLine = el('fps');
  var clipInput = el('clip');
  var clipFile = null;
  var run = null;  // the running saver
  var audioContext = null;
  var kLogKey = 'halvard/HVERRORS.TXT';
  var kSystemDirectory = '/halvard/state';

  function say(text, problem) {
    statusLine.textContent = text;
    statusLine.classList.toggle('problem', !!problem);
  }

  // The canvas is never blank: before the first run it says what to do.
  function drawWelcome() {
    context2d.fillStyle = '#10141c';
    context2d.fillRect(0, 0, canvas.width, canvas.height);
    context2d.fillStyle = '#ffd65a';
    context2d.textAlign = 'center';
    context2d.font = 'bold 36px system-ui, sans-serif';
    context2d.fillText('Ricochet', canvas.width / 2, canvas.height / 2 - 20);
    context2d.fillStyle = '#e8e4dc';
    context2d.font = '18px system-ui, sans-serif';
    context2d.fillText('Press Start, then move in front of the camera', canvas.width / 2, canvas.height / 2 + 20);
  }

  // ---- the camera ----
  var camera = {
    status: 'none',
    stream: null,
    video: null,
    active: null,  // {device, staging, width, height, image}
    scratch: null,
    image: null,   // the instance whose plug-in receives the frames
    frames: 0,

    state: function () { return this.status; },

    // Asks the browser for the camera at the stored picture size.
    request: function (width, height) {
      var self = this;
      if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
        self.status = 'none';
        return Promise.resolve(self.status);
      }
      if (self.status === 'live') return Promise.resolve(self.status);
      self.status = 'pending';
      var constraints = {audio: false, video: {width: {ideal: width}, height: {ideal: height}, frameRate: {ideal: 30}}};
      return navigator.mediaDevices.getUserMedia(constraints).then(function (stream) {
        self.attach(stream);
        return self.status;
      }, function (error) {
        var name = error && error.name;
        if (name === 'NotFoundError' || name === 'OverconstrainedError' || name === 'DevicesNotFoundError') {
          self.status = 'none';
        } else {
          self.status = 'refused';  // NotAllowedError, SecurityError; NotReadableError: in use
        }
        self.refusal = name || String(error);
        return self.status;
      });
    },

    attach: function (stream) {
      var self = this;
      self.stream = stream;
      self.video = self.video || document.createElement('video');
      self.video.muted = true;
      self.video.playsInline = true;
      self.video.srcObject = stream;
      self.video.play().catch(function () {});
      self.status = 'live';
      stream.getVideoTracks().forEach(function (track) {
        track.addEventListener('ended', function () { self.status = 'ended'; });
      });
      self.nextFrame();
    },

    nextFrame: function () {
      var self = this;
      if (!self.video) return;
      var onFrame = function () { self.take(); self.nextFrame(); };
      if (self.video.requestVideoFrameCallback) self.video.requestVideoFrameCallback(onFrame);
      else requestAnimationFrame(onFrame);
    },

    // A new video frame: drawn at the device's size, read, handed to the plug-in.
    take: function () {
      var a = this.active;
      if (!a || this.status !== 'live' || this.video.readyState < 2) return;
      if (!this.scratch) {
        this.scratch = document.createElement('canvas');
        this.scratchContext = this.scratch.getContext('2d', {willReadFrequently: true});
      }
      if (this.scratch.width !== a.width || this.scratch.height !== a.height) {
        this.scratch.width = a.width;
        this.scratch.height = a.height;
      }
      this.scratchContext.drawImage(this.video, 0, 0, a.width, a.height);
      var pixels = this.scratchContext.getImageData(0, 0, a.width, a.height).data;
      a.image.HEAPU8.set(pixels, a.staging);
      a.image._HVCapVideo_Deliver(a.device);
      ++this.frames;
    },

    // Called by the plug-in (through the image) when its device starts and stops.
    start: function (device, staging, width, height, captureWidth, captureHeight) {
      if (this.status !== 'live' || !this.image) return false;
      this.active = {device: device, staging: staging, width: width, height: height, image: this.image};
      var track = this.stream.getVideoTracks()[0];
      var asked = track.getSettings();
      if (asked.width !== captureWidth || asked.height !== captureHeight) {
        track.applyConstraints({width: {ideal: captureWidth}, height: {ideal: captureHeight}}).catch(function () {});
      }
      return true;
    },
    stop: function (device) {
      if (this.active && this.active.device === device) this.active = null;
    },
  };

  // A permission given later is picked up: the saver looks again every six seconds.
  function watchPermission() {
    if (!navigator.permissions || !navigator.permissions.query) return;
    navigator.permissions.query({name: 'camera'}).then(function (permission) {
      permission.onchange = function () {
        if (permission.state === 'granted' && camera.status !== 'live') {
          var size = storedVideoSize();
          camera.request(size[0], size[1]).then(function () {
            if (camera.status === 'live') say('The camera is on: Ricochet picks it up within a few seconds.');
          });
        }
      };
    }, function () {});
  }

  function storedVideoSize() {
    var value = el('videoSize').value.split('x').map(Number);
    return value.length === 2 ? value : [320, 240];
  }

  // ---- the error log, kept between runs ----
  function restoreLog(image) {
    image.FS.mkdirTree(kSystemDirectory);
    var kept = localStorage.getItem(kLogKey);
    if (kept) image.FS.writeFile(kSystemDirectory + '/HVERRORS.TXT', RicochetLoader.textToBytes(kept));
  }
  function keepLog(image) {
    var path = image.UTF8ToString(image._hv_page_log_path());
    var bytes = null;
    try { bytes = image.FS.readFile(path); } catch (e) { bytes = null; }
    if (!bytes) return;
    try { localStorage.setItem(kLogKey, RicochetLoader.bytesToText(bytes)); } catch (e) {}
    showLogLink();
  }
  function showLogLink() {
    var kept = localStorage.getItem(kLogKey);
    var link = el('error-log');
    link.hidden = !kept;
    if (kept) link.href = URL.createObjectURL(new Blob([RicochetLoader.textToBytes(kept)], {type: 'text/plain'}));
  }

  function showMessage(text, caption) {
    el('message-caption').textContent = caption;
    el('message-text').textContent = text;
    var dialog = el('message');
    if (dialog.showModal && !dialog.open) dialog.showModal();
  }

  // ---- a run ----
  function screenSize() {
    // The window, less the bar; at least the saver's 640 x 480 (shown smaller).
    var width = Math.max(640, Math.floor(window.innerWidth));
    var height = Math.max(480, Math.floor(window.innerHeight) - 28);
    return [width, height];
  }

  function present(r) {
    var image = r.image;
    var begun = performance.now();
    if (image._hv_page_present(r.rgba, r.capacity, r.size) === 0) return false;
    var width = image.HEAPU32[r.size >> 2], height = image.HEAPU32[(r.size >> 2) + 1];
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    var pixels = new Uint8ClampedArray(image.HEAPU8.buffer, r.rgba, width * height * 4);
    context2d.putImageData(new ImageData(pixels, width, height), 0, 0);
    var now = performance.now();
    r.presentMs += now - begun;
    r.shown.push(now);
    return true;
  }

  function showRate(r) {
    var now = performance.now();
    while (r.shown.length && r.shown[0] < now - 1000) r.shown.shift();
    r.rate = r.shown.length;
    if (el('show-fps').checked) {
      fpsLine.hidden = false;
      fpsLine.textContent = r.rate + ' pictures per second on the page';
    }
  }

  function frame() {
    var r = run;
    if (!r) return;
    present(r);
    if (r.state === 'running') {
      var result = r.image._hv_page_tick(12);
      document.body.classList.toggle('hide-cursor', r.image._hv_page_cursor_hidden() === 1);
      if (result <= 0) finish(result < 0);
    } else if (r.state === 'ending' && r.image._hv_page_waiting() === 0) {
      done();
      return;
    }
    showRate(r);
    requestAnimationFrame(frame);
  }

  function finish(failed) {
    var r = run;
    r.state = 'ending';
    r.image._hv_page_terminate(1);
    keepLog(r.image);
    if (failed) say('The saver stopped: a pass failed. The error log below has the details.', true);
  }

  function done() {
    var r = run;
    run = null;
    camera.active = null;
    camera.image = null;
    document.body.classList.remove('running', 'hide-cursor');
    if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
    startButton.disabled = false;
    startButton.textContent = 'Start again';
    if (!statusLine.classList.contains('problem')) say('The run has ended.');
    fpsLine.hidden = !el('show-fps').checked;
    window.RicochetLastRun = {pictures: r.image._hv_page_presented()};
  }

  function explainCamera() {
    switch (camera.status) {
      case 'live': say(clipFile ? 'Playing ' + clipFile.name + ' as the camera.' : 'The camera is on.'); break;
      case 'refused':
        say(camera.refusal === 'NotReadableError'
                ? 'The camera is in use by another program. Ricochet runs without it and takes it up when it is free.'
                : 'Ricochet may not use the camera: it was refused. Ricochet runs without it; allow the camera ' +
                  'for this page (the camera icon in the address bar) and it is picked up within a few seconds.',
            true);
        break;
      case 'pending': say('Still waiting for the camera: answer the browser\'s question, and Ricochet takes it up.'); break;
      default: say('No camera was found. Ricochet runs without one; connect a camera and it is picked up.', true);
    }
  }

  function start() {
    if (run) return;
    startButton.disabled = true;
    startButton.textContent = 'Starting…';
    // Sound and full screen need the click itself.
    try {
      if (!audioContext) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (Context) audioContext = new Context();
      }
      if (audioContext && audioContext.state === 'suspended') audioContext.resume();
    } catch (e) {}
    if (el('fullscreen').checked && el('stage').requestFullscreen) {
      el('stage').requestFullscreen().catch(function () { say('The browser refused full screen; running in the window.'); });
    }
    var size = storedVideoSize();
    var asked = clipFile ? Promise.resolve(null) : camera.request(size[0], size[1]);
    say(clipFile ? '' : 'Asking for the camera…');
    // The saver starts once the browser answered, or after ten seconds without an answer.
    var waited = Promise.race([asked, new Promise(function (resolve) { setTimeout(resolve, 10000); })]);
    Promise.all([waited, clipFile ? clipFile.arrayBuffer() : null]).then(function (answers) {
      var clip = answers[1];
      return RicochetLoader.instance({
        hvCamera: camera,
        hvAudioContext: audioContext,
        hvMessageBox: showMessage,
        hvImageDirectory: '/halvard',
        preRun: [function (image) {
          image.ENV.HV_SYSTEM_DIR = kSystemDirectory;
          if (el('show-fps').checked) image.ENV.HVBenchmarkType = '1SecondMoving';
          restoreLog(image);
          if (clip) {
            image.FS.mkdirTree('/clips');
            image.FS.writeFile('/clips/camera.y4m', new Uint8Array(clip));
            image.ENV.HV_CLIP_FILE = '/clips/camera.y4m';
          }
        }],
      });
    }).then(function (image) {
      camera.image = image;
      explainCamera();
      var size = screenSize();
      if (!image._hv_page_load(size[0], size[1])) throw new Error('the module is missing from the page');
      document.body.classList.add('running');
      var r = {image: image, state: 'running', shown: [], rate: 0, presentMs: 0};
      r.capacity = size[0] * size[1] * 4;
      r.rgba = image._malloc(r.capacity);
      r.size = image._malloc(8);
      run = r;
      if (!image._hv_page_start(1)) {
        keepLog(image);
        r.state = 'ending';
        say('Ricochet could not start. The message and the error log below say why.', true);
      }
      requestAnimationFrame(frame);
    }).catch(function (error) {
      run = null;
      document.body.classList.remove('running');
      startButton.disabled = false;
      startButton.textContent = 'Start';
      say('Ricochet could not start: ' + error.message, true);
    });
  }

  // ---- what ends a run ----
  function deactivate() { if (run && run.state === 'running') run.image._hv_page_deactivate(); }
  document.addEventListener('keydown', function (event) {
    if (!run || run.state !== 'running') return;
    event.preventDefault();
    run.image._hv_page_key(event.keyCode || 0, event.altKey ? 1 : 0);
  });
  // A click on the saver's picture is a mouse message, which the saver leaves
  // alone; a click anywhere else on the page takes the page back from it.
  document.addEventListener('mousedown', function (event) {
    if (!run || run.state !== 'running') return;
    if (event.target === canvas) {
      var box = canvas.getBoundingClientRect();
      run.image._hv_page_mouse_down(Math.floor((event.clientX - box.left) * canvas.width / box.width),
                                    Math.floor((event.clientY - box.top) * canvas.height / box.height));
    } else {
      deactivate();
    }
  });
  document.addEventListener('visibilitychange', function () { if (document.hidden) deactivate(); });
  window.addEventListener('blur', deactivate);
  document.addEventListener('fullscreenchange', function () {
    if (!document.fullscreenElement && el('fullscreen').checked) deactivate();
  });

  clipInput.addEventListener('change', function () {
    clipFile = clipInput.files[0] || null;
    el('clear-clip').hidden = !clipFile;
  });
  el('clear-clip').addEventListener('click', function () {
    clipFile = null;
    clipInput.value = '';
    el('clear-clip').hidden = true;
  });
  el('show-fps').addEventListener('change', function () { fpsLine.hidden = !el('show-fps').checked; });
  startButton.addEventListener('click', start);

  drawWelcome();
  showLogLink();
  watchPermission();
  RicochetLoader.compile().then(function () {
    startButton.disabled = false;
    startButton.textContent = 'Start';
  }, function (error) {
    say('Ricochet cannot be loaded: ' + error.message, true);
  });
  RicochetSettings.start();

  // For the page's tests: what the saver last reported and what the page showed.
  function report() {
    if (!run) return null;
    var out = run.image._malloc(8 * 8);
    run.image._hv_page_report(out);
    var v = Array.from(run.image.HEAPF64.subarray(out >> 3, (out >> 3) + 8));
    run.image._free(out);
    var room = run.image._malloc(64 * 6 * 8);
    var n = run.image._hv_page_pushes(room, 64);
    var pushes = [];
    for (var i = 0; i < n; ++i) {
      var p = run.image.HEAPF64.subarray((room >> 3) + i * 6, (room >> 3) + i * 6 + 6);
      pushes.push({picture: p[0], x: p[1], y: p[2], vx: p[3], vy: p[4], motion: p[5]});
    }
    run.image._free(room);
    return {pushes: pushes, pictures: v[0], x: v[1], y: v[2], vx: v[3], vy: v[4], motion: v[5], sound: v[6], sounds: v[7],
            presented: run.image._hv_page_presented(), rate: run.rate, presentMs: run.presentMs, state: run.state,
            cameraFrames: camera.frames, camera: camera.status};
  }
  return {report: report, camera: camera};
})();
