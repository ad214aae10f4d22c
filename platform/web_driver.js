// The page side of the browser driver (platform/web_driver.cpp), linked with
// --js-library. The page gives Module.canvas (a 2D canvas) and, after the click
// that lets it make sound, Module.audioContext; the driver tells the page about
// frames through Module.onFrameDrawn.
mergeInto(LibraryManager.library, {
  $webDisplay: {context: null, image: null, frames: 0},
  $webSound: {node: null, peak: 0},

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

  // The frame is copied out of wasm memory at once: the view is only valid now.
  WebCanvasPut__deps: ['$webDisplay'],
  WebCanvasPut: function(rgba, width, height) {
    var bytes = width * height * 4;
    var image = webDisplay.image;
    if (!image || image.width !== width || image.height !== height) {
      image = webDisplay.image = webDisplay.context.createImageData(width, height);
    }
    image.data.set(HEAPU8.subarray(rgba, rgba + bytes));
    webDisplay.context.putImageData(image, 0, 0);
    webDisplay.frames++;
    if (Module['onFrameDrawn']) Module['onFrameDrawn'](webDisplay.frames);
  },

  WebCanvasClose__deps: ['$webDisplay'],
  WebCanvasClose: function() {
    webDisplay.image = null;
  },

  WebCanvasShowCursor: function(show) {
    var canvas = Module['canvas'];
    if (canvas) canvas.style.cursor = show ? '' : 'none';
  },

  WebAudioPresent: function() {
    return Module['audioContext'] ? 1 : 0;
  },

  // A script processor on the main thread: it runs between frames, like the
  // mixing pass, so both see the ring in the same wasm memory without locks.
  WebAudioOpen__deps: ['$webSound'],
  WebAudioOpen: function(framesPerSecond) {
    var context = Module['audioContext'];
    if (!context || !context.createScriptProcessor) return 0;
    var node = context.createScriptProcessor(2048, 0, 2);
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
    node.connect(context.destination);
    webSound.node = node;
    return 1;
  },

  WebAudioClose__deps: ['$webSound'],
  WebAudioClose: function() {
    if (!webSound.node) return;
    webSound.node.onaudioprocess = null;
    webSound.node.disconnect();
    webSound.node = null;
  },
});
