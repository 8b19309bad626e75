// Sound in the browser: a WAVE resource played through WebAudio, replacing
// the sound still playing, as PlaySoundA with SND_ASYNC does. Each resource
// is decoded once (decodeAudioData of its bytes) and kept; a request that
// arrives while its sound is still being decoded plays when it is ready,
// unless another request came meanwhile. The page makes the AudioContext
// on the user's click (Module.hvAudioContext), since browsers start sound
// only after a gesture; without WebAudio (node) nothing is heard. Every
// request is also counted in Module.hvSoundsPlayed ([milliseconds, id]).
#include <emscripten.h>

#include <cstdint>

#include "os/clock.h"
#include "os/resources.h"
#include "os/sound.h"

EM_JS(int, hv_web_play_wave, (uint32_t module, uint32_t id, const uint8_t* bytes, uint32_t size, uint32_t ms), {
  (Module['hvSoundsPlayed'] = Module['hvSoundsPlayed'] || []).push([ms, id]);
  var context = Module['hvAudioContext'];
  if (!context) {
    var Context = (typeof AudioContext !== 'undefined') ? AudioContext :
                  (typeof webkitAudioContext !== 'undefined') ? webkitAudioContext : null;
    if (!Context) return 0;
    context = Module['hvAudioContext'] = new Context();
  }
  var sounds = Module['hvDecodedSounds'] = Module['hvDecodedSounds'] || {};
  var key = module + ':' + id;
  var request = Module['hvSoundRequest'] = (Module['hvSoundRequest'] || 0) + 1;
  var play = function(buffer) {
    if (request !== Module['hvSoundRequest'] || !buffer) return;
    if (Module['hvSoundPlaying']) {
      try { Module['hvSoundPlaying'].stop(); } catch (e) {}
    }
    var source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.start();
    Module['hvSoundPlaying'] = source;
  };
  var entry = sounds[key];
  if (!entry) {
    var copy = HEAPU8.slice(bytes, bytes + size).buffer;
    entry = sounds[key] = {buffer: null, waiting: []};
    context.decodeAudioData(copy).then(function(buffer) {
      entry.buffer = buffer;
      entry.waiting.forEach(function(f) { f(buffer); });
      entry.waiting = [];
    }, function() { entry.waiting = []; });
  }
  if (entry.buffer) play(entry.buffer); else entry.waiting.push(play);
  return 1;
});

namespace os {

bool PlayWaveResource(HINSTANCE module, uint32_t id) {
  ResourceBytes wave{};
  if (!FindModuleResource(module, ResourceType::Wave, id, &wave)) return false;
  return hv_web_play_wave(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module)), id, wave.data,
                          static_cast<uint32_t>(wave.size), Milliseconds()) != 0;
}

}  // namespace os
