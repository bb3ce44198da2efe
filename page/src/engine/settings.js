// The per-slot settings record and its defaults. The member order here is the order a fresh
// record is written to a project file, so it must not be rearranged.
export function createDefaultSettings() {
  return {
    loop: false,
    volume: 1.0,
    compressorEnabled: false,
    eqEnabled: false,
    fadeInEnabled: false,
    fadeOutEnabled: false,
    fadeInMs: 100,
    fadeOutMs: 100,
    waveformZoom: 1,
    waveformZoomCenter: 0.5,
    compressor: {
      threshold: -24,
      ratio: 4,
      attack: 0.003,
      release: 0.25,
      outGain: 0,
    },
    eq: {
      hp: { freq: 100, q: 0.7, enabled: false },
      lp: { freq: 10000, q: 0.7, enabled: false },
      bands: [200, 800, 2000, 5000].map((freq) => ({ freq, q: 1, gain: 0, type: "peaking" })),
    },
  };
}

// Size of the analyser's FFT, which the equaliser's spectrum display reads.
export const ANALYSER_FFT_SIZE = 2048;
