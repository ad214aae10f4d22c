// The page side of the browser driver (platform/web_driver.cpp), linked with
// --js-library. The page gives Module.canvas (a 2D canvas) and, after the click
// that lets it make sound, Module.audioContext; the driver tells the page about
// frames through Module.onFrameDrawn.
// The worklet's module, run in the audio thread's scope (its source goes to
// the page as text). It plays its copy of the ring from its cursor, one ring
// frame per context frame when the rates agree (otherwise the nearest earlier
// ring frame), and every fourth render quantum reports the cursor in bytes, the
// ring frames passed since the start, the loudest sample so far and the time of
// its device when it first played, handing back the buffers the spans came in
// (the page uses them again, so sending sound allocates nothing there). On a
// cross-origin isolated page its copy of the ring is memory it shares with the
// page, which writes the spans straight into it: no message carries sound.
function webRingPlayerModule() {
  class RingPlayer extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const o = options.processorOptions;
      this.ring = new Int16Array(o.shared || o.ringBytes >> 1);
      this.frames = o.ringBytes >> 2;
      this.ringRate = o.ringRate;
      this.contextRate = sampleRate;  // the scope's own rate, read once
      this.cursor = 0;
      this.read = 0;
      this.phase = 0;
      this.peak = 0;
      this.quanta = 0;
      this.playing = false;
      this.held = false;
      this.spent = [];  // buffers to hand back with the next report
      this.port.onmessage = (event) => {
        const m = event.data;
        if (m.buffer) {
          this.ring.set(new Int16Array(m.buffer, 0, m.count >> 1), m.at);
          this.spent.push(m.buffer);
        }
        this.playing = m.playing;
        this.held = m.held;
      };
    }

    process(inputs, outputs) {
      const left = outputs[0][0], right = outputs[0][1];
      if (this.playing && !this.held) {
        if (this.startedAt === undefined) this.startedAt = currentTime;
        const ring = this.ring, frames = this.frames, rate = this.ringRate, context = this.contextRate;
        // The rates agree in the usual case: one ring frame per frame, without
        // the resampling sums (this runs on the audio thread 344 times a second).
        const same = rate === context;
        let c = this.cursor, phase = this.phase, peak = this.peak, read = this.read;
        for (let i = 0; i < left.length; ++i) {
          const l = ring[2 * c] / 32768, r = ring[2 * c + 1] / 32768;
          left[i] = l;
          right[i] = r;
          if (l > peak) peak = l; else if (-l > peak) peak = -l;
          if (same) {
            c = c + 1 === frames ? 0 : c + 1;
            ++read;
            continue;
          }
          phase += rate;
          while (phase >= context) {
            phase -= context;
            c = c + 1 === frames ? 0 : c + 1;
            ++read;
          }
        }
        this.cursor = c;
        this.phase = phase;
        this.peak = peak;
        this.read = read;
      }
      if ((++this.quanta & 3) === 0) {
        const spent = this.spent;
        this.spent = [];
        this.port.postMessage({ cursor: this.cursor * 4, read: this.read, peak: this.peak, startedAt: this.startedAt,
                                spent: spent }, spent);
      }
      return true;
    }
  }
  registerProcessor('nightglow-ring', RingPlayer);
}

mergeInto(LibraryManager.library, {
  $webDisplay: {context: null, image: null, buffer: null, at: 0, frames: 0},
  $webSound: {node: null, peak: 0, worklet: false, pool: [], ringBytes: 0, shared: null, posted: -1},
  // The page calls Module.prepareAudio(context) inside its start, before
  // WebStart: it loads the worklet's module (from a blob; the page asks the
  // server for nothing else) and resolves when the worklet can be made.
  $webSound__postset: 'var webRingPlayerSource = ' + JSON.stringify('(' + webRingPlayerModule.toString() + ')();') + ';' +
    'Module["prepareAudio"] = function(context) {' +
    '  if (!context.audioWorklet || typeof AudioWorkletNode !== "function") return Promise.resolve(false);' +
    '  var url = URL.createObjectURL(new Blob([webRingPlayerSource], {type: "text/javascript"}));' +
    '  return context.audioWorklet.addModule(url).then(function() { Module["audioWorkletReady"] = true; return true; },' +
    '    function() { return false; }).finally(function() { URL.revokeObjectURL(url); });' +
    '};',

  WebCanvasOpen__deps: ['$webDisplay'],
  WebCanvasOpen: function(width, height) {
    var canvas = Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    if (!webDisplay.context) webDisplay.context = canvas.getContext('2d', {alpha: false});
    if (!webDisplay.context) return 0;
    if (width > 0 && height > 0 && (canvas.width !== width || canvas.height !== height)) {
      canvas.width = width;
      canvas.height = height;
    }
    return 1;
  },

  // Rows first_row .. first_row + rows - 1 of the frame go to the canvas. The
  // picture is read straight from wasm memory (the canvas copies it at once),
  // through an ImageData over that memory, made again when the memory grew
  // or the frame moved.
  WebCanvasPut__deps: ['$webDisplay'],
  WebCanvasPut: function(rgba, width, height, firstRow, rows) {
    var bytes = width * height * 4;
    var image = webDisplay.image;
    if (!image || webDisplay.buffer !== HEAPU8.buffer || webDisplay.at !== rgba ||
        image.width !== width || image.height !== height) {
      image = webDisplay.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, bytes), width, height);
      webDisplay.buffer = HEAPU8.buffer;
      webDisplay.at = rgba;
    }
    webDisplay.context.putImageData(image, 0, 0, 0, firstRow, width, rows);
    webDisplay.frames++;
    if (Module['onFrameDrawn']) Module['onFrameDrawn'](webDisplay.frames);
  },

  WebCanvasClose__deps: ['$webDisplay'],
  WebCanvasClose: function() {
    webDisplay.image = null;
    webDisplay.buffer = null;
  },

  WebCanvasShowCursor: function(show) {
    var canvas = Module['canvas'];
    if (canvas) canvas.style.cursor = show ? '' : 'none';
  },

  WebAudioPresent: function() {
    return Module['audioContext'] ? 1 : 0;
  },

  // The audio graph plays the sound ring. With an AudioWorklet (the page loads
  // its module with Module.prepareAudio before the start) the worklet keeps its
  // own copy of the ring: every mixing pass sends it the span just written
  // (WebAudioSend), and it reports its play cursor back (WebAudioPlayed), so
  // the page's thread never waits for the audio thread nor the other way round.
  // Without AudioWorklet a script processor on the page's thread reads the
  // ring in wasm memory directly (WebAudioFill). 2: worklet, 1: script
  // processor, 0: no sound.
  WebAudioOpen__deps: ['$webSound'],
  WebAudioOpen: function(framesPerSecond, ringBytes) {
    var context = Module['audioContext'];
    if (!context) return 0;
    var node;
    if (Module['audioWorkletReady'] && typeof AudioWorkletNode === 'function') {
      // Shared memory is there only on a cross-origin isolated page.
      var shared = self.crossOriginIsolated && typeof SharedArrayBuffer === 'function' ?
        new SharedArrayBuffer(ringBytes) : null;
      node = new AudioWorkletNode(context, 'nightglow-ring', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        processorOptions: {ringBytes: ringBytes, ringRate: framesPerSecond, shared: shared}});
      node.port.onmessage = function(event) {
        var m = event.data;
        if (webSound.node !== node) return;
        for (var i = 0; i < m.spent.length; ++i) webSound.pool.push(m.spent[i]);
        _WebAudioPlayed(m.cursor, m.read);
        // When the first frame of sound was rendered and when it is heard (after
        // the device's own latency), on the page's clock.
        if (m.startedAt !== undefined && Module['soundRenderedMs'] === undefined) {
          Module['soundRenderedMs'] = performance.now() - (context.currentTime - m.startedAt) * 1000;
          if (context.getOutputTimestamp) {
            var stamp = context.getOutputTimestamp();
            Module['soundStartedMs'] = stamp.performanceTime + (m.startedAt - stamp.contextTime) * 1000;
          }
        }
        if (m.peak > webSound.peak) webSound.peak = m.peak;
        Module['soundPeak'] = webSound.peak;
      };
      webSound.worklet = true;
      webSound.pool = [];
      webSound.ringBytes = ringBytes;
      webSound.shared = shared && new Uint8Array(shared);
      webSound.posted = -1;
    } else {
      if (!context.createScriptProcessor) return 0;
      node = context.createScriptProcessor(2048, 0, 2);
      node.onaudioprocess = function(event) {
        var output = event.outputBuffer;
        var frames = output.length;
        var at = _WebAudioFill(frames, context.sampleRate) >> 2;
        var left = HEAPF32.subarray(at, at + frames);
        var right = HEAPF32.subarray(at + frames, at + 2 * frames);
        output.getChannelData(0).set(left);
        output.getChannelData(1).set(right);
        var peak = webSound.peak;
        for (var i = 0; i < frames; i += 16) {
          var v = left[i] < 0 ? -left[i] : left[i];
          if (v > peak) peak = v;
        }
        webSound.peak = peak;
        Module['soundPeak'] = peak;
      };
      webSound.worklet = false;
    }
    // The page may put its own nodes (its volume) between the sound and the speakers.
    node.connect(Module['audioOutput'] || context.destination);
    webSound.node = node;
    Module['soundPath'] = !webSound.worklet ? 'ScriptProcessor' : webSound.shared ? 'AudioWorklet, shared ring' : 'AudioWorklet';
    return webSound.worklet ? 2 : 1;
  },

  // To the worklet: `count` ring bytes from ring offset `at` (a copy; the span
  // never wraps) and whether the ring plays and whether it is held (hidden or
  // paused page: silence, the cursor stands).
  WebAudioSend__deps: ['$webSound'],
  WebAudioSend: function(bytes, at, count, playing, held) {
    if (!webSound.node || !webSound.worklet) return;
    if (webSound.shared) {
      // The span goes straight into the shared ring (the worklet plays some
      // 70 ms behind what is written); a message only when the state changes.
      if (count > 0) webSound.shared.set(HEAPU8.subarray(bytes, bytes + count), at);
      var state = playing * 2 + held;
      if (state !== webSound.posted) webSound.node.port.postMessage({playing: playing !== 0, held: held !== 0});
      webSound.posted = state;
      return;
    }
    var message = {playing: playing !== 0, held: held !== 0};
    if (count > 0) {
      // A span never exceeds the ring; the buffers go round between the page
      // and the worklet.
      var buffer = webSound.pool.length ? webSound.pool.pop() : new ArrayBuffer(webSound.ringBytes);
      new Uint8Array(buffer, 0, count).set(HEAPU8.subarray(bytes, bytes + count));
      message.at = at >> 1;
      message.count = count;
      message.buffer = buffer;
      webSound.node.port.postMessage(message, [buffer]);
    } else {
      webSound.node.port.postMessage(message);
    }
  },

  WebAudioClose__deps: ['$webSound'],
  WebAudioClose: function() {
    if (!webSound.node) return;
    if (webSound.worklet) webSound.node.port.onmessage = null;
    else webSound.node.onaudioprocess = null;
    webSound.node.disconnect();
    webSound.node = null;
    webSound.pool = [];
    webSound.shared = null;
  },
});
