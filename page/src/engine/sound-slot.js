// One slot of the board: its clip, key, region, playback bookkeeping, settings record and the
// chain of Web Audio nodes every playback of the slot runs through.
import { invoke } from "../bridge.js";
import { errorText } from "../errors.js";
import { state } from "../state.js";
import { loadClip } from "./clip-decoder.js";
import { fadeEnvelope } from "./fades.js";
import { dialogHooks } from "./hooks.js";
import { updateSlotDurationUi, wakeMeterLoop } from "./meter-loop.js";
import { playRange, seekTarget } from "./region.js";
import { ANALYSER_FFT_SIZE, createDefaultSettings } from "./settings.js";
import { formatTime } from "./time-format.js";

const byId = (id) => document.getElementById(id);

// The file name shown for a path: its last segment, split on either kind of separator because
// paths come from the host of whichever platform runs the page.
export function fileNameOf(path) {
  return path.split(/[/\\]/).pop();
}

// A fade length in seconds from a settings value in milliseconds; anything unusable is no fade.
function fadeSeconds(ms) {
  return typeof ms === "number" && ms > 0 ? ms / 1000 : 0;
}

export class SoundSlot {
  // Counts the loads started on this slot, so an older load still waiting for the host or the
  // decoder can tell it has been overtaken and must not touch the slot any more.
  #loadCount = 0;

  constructor(id) {
    const context = state.audioContext;
    this.id = id;
    this.isMinimized = false;
    this.filePath = null;
    this.fileName = "Empty";
    this.buffer = null;
    this.startTime = 0;
    this.startOffset = 0;
    this.isDraggingSeek = false;
    this.key = null;
    this.regionStart = null;
    this.regionEnd = null;
    this.settings = createDefaultSettings();
    this.inputNode = context.createGain();
    this.volumeNode = context.createGain();
    this.outGainNode = context.createGain();
    this.compressorNode = context.createDynamicsCompressor();
    this.analyser = context.createAnalyser();
    this.analyser.fftSize = ANALYSER_FFT_SIZE;
    const filter = (type) => {
      const node = context.createBiquadFilter();
      node.type = type;
      return node;
    };
    this.eqNodes = {
      hp: filter("highpass"),
      lp: filter("lowpass"),
      bands: [filter("peaking"), filter("peaking"), filter("peaking"), filter("peaking")],
    };
    this.updateConnections();
    this.applySettings();
    this.activeSource = null;
  }

  // Rewires the chain from the switches. A playing source feeds `inputNode` through its own gain
  // node, whose connection is not touched, so a playback carries on through the new chain.
  updateConnections() {
    const { inputNode, eqNodes, compressorNode, outGainNode, volumeNode, analyser } = this;
    const { eqEnabled, compressorEnabled, eq } = this.settings;
    for (const node of [inputNode, eqNodes.hp, eqNodes.lp, ...eqNodes.bands, compressorNode, outGainNode, volumeNode, analyser]) {
      node.disconnect();
    }
    let end = inputNode;
    const append = (node) => {
      end.connect(node);
      end = node;
    };
    if (eqEnabled) {
      if (eq.hp.enabled) append(eqNodes.hp);
      // Bands at 0 dB pass the signal unchanged, so all four stay in while the equaliser is on.
      for (const band of eqNodes.bands) append(band);
      if (eq.lp.enabled) append(eqNodes.lp);
    }
    if (compressorEnabled) {
      append(compressorNode);
      append(outGainNode);
    }
    // The analyser sits before the volume so the spectrum does not depend on the volume.
    append(analyser);
    append(volumeNode);
    volumeNode.connect(state.audioContext.destination);
  }

  // Copies the numeric settings and the band types into the nodes, without ramps, so a change is
  // heard from the next render quantum.
  applySettings() {
    const { compressor, volume, eq } = this.settings;
    const { compressorNode, eqNodes } = this;
    // The knee is left at the Web Audio default on purpose.
    compressorNode.threshold.value = compressor.threshold;
    compressorNode.ratio.value = compressor.ratio;
    compressorNode.attack.value = compressor.attack;
    compressorNode.release.value = compressor.release;
    this.outGainNode.gain.value = 10 ** (compressor.outGain / 20);
    this.volumeNode.gain.value = volume;
    eqNodes.hp.frequency.value = eq.hp.freq;
    eqNodes.hp.Q.value = eq.hp.q;
    eqNodes.lp.frequency.value = eq.lp.freq;
    eqNodes.lp.Q.value = eq.lp.q;
    eqNodes.bands.forEach((node, i) => {
      const band = eq.bands[i];
      node.frequency.value = band.freq;
      node.Q.value = band.q;
      node.gain.value = band.gain;
      // Only the outer bands may be shelves; the middle two are always peaking.
      node.type = (i === 0 || i === 3) && band.type ? band.type : "peaking";
    });
  }

  toggleCompressor(enabled) {
    this.settings.compressorEnabled = enabled;
    this.updateConnections();
    const cardSwitch = byId(`slot-comp-toggle-${this.id}`);
    if (cardSwitch) cardSwitch.checked = Boolean(enabled);
    // The meter must come back to rest (or start moving) on screen.
    wakeMeterLoop();
    dialogHooks.compressorSwitched(this);
  }

  toggleEq(enabled) {
    this.settings.eqEnabled = enabled;
    this.updateConnections();
    dialogHooks.eqSwitched(this);
  }

  // Gain reduction in dB (0 or negative). Off means 0 even if the node still reports its last
  // value, since the node is out of the chain then.
  getReduction() {
    if (!this.settings.compressorEnabled) return 0;
    const { reduction } = this.compressorNode;
    // Older WebKit exposes the reduction as an AudioParam rather than a number.
    return typeof reduction === "number" ? reduction : reduction.value;
  }

  // Puts a clip into the slot: the name at once, the probed length as soon as the host answers,
  // the audio when decoded. Reports its own failures and never rejects.
  async loadFile(path) {
    const load = ++this.#loadCount;
    const overtaken = () => load !== this.#loadCount;
    const id = this.id;
    try {
      this.stop();
      this.filePath = path;
      this.fileName = fileNameOf(path);
      for (const nameId of [`slot-name-${id}`, `slot-name-mini-${id}`]) {
        const label = byId(nameId);
        if (label) label.textContent = this.fileName;
      }
      this.regionStart = null;
      this.regionEnd = null;

      try {
        const duration = await invoke("get_audio_duration", { path });
        if (!overtaken()) {
          console.log(`Slot ${id}: Quick Duration: ${duration}`);
          const total = byId(`slot-time-total-${id}`);
          if (total) total.textContent = formatTime(duration);
          const seek = byId(`slot-seek-${id}`);
          if (seek) {
            seek.max = duration;
            seek.value = 0;
            seek.disabled = false;
            seek.step = 0.01;
          }
        }
      } catch (error) {
        console.warn("Could not get quick duration:", error);
      }

      if (overtaken()) return;
      const audio = await loadClip(path, state.audioContext, overtaken);
      if (overtaken() || !audio) return;
      this.buffer = audio;

      const seek = byId(`slot-seek-${id}`);
      if (seek) {
        seek.max = audio.duration;
        // A clip the host could not probe still decodes: make it seekable now.
        seek.disabled = false;
        seek.step = 0.01;
      }
      const elapsed = byId(`slot-time-elapsed-${id}`);
      if (elapsed) elapsed.textContent = "0:00";
      updateSlotDurationUi(this);
      dialogHooks.clipDecoded(this);
    } catch (error) {
      console.error("Failed to load file:", error);
      // A failure of a load that a newer one replaced concerns a file the slot no longer shows.
      if (!overtaken()) alert(`Error loading file: ${errorText(error)}`);
    }
  }

  // Fires the slot from clip position `offset`, stopping every other slot first.
  play(offset = 0, withFade = true) {
    if (!this.buffer) return;
    for (const other of state.slots) {
      if (other !== this && other.activeSource) other.stop();
    }
    if (this.activeSource) {
      try {
        this.activeSource.stop();
      } catch {
        // A source that already ended cannot be stopped again; nothing is lost.
      }
    }
    const context = state.audioContext;
    if (context.state === "suspended") context.resume().catch(() => {});

    const { settings, buffer } = this;
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = Boolean(settings.loop);
    const sourceGain = context.createGain();
    sourceGain.gain.value = 1;
    source.connect(sourceGain);
    sourceGain.connect(this.inputNode);

    const { start, length } = playRange(buffer.duration, offset, this);
    // A length bounds the whole output, loop passes included, so a region plays once.
    if (length === null) source.start(0, start);
    else source.start(0, start, length);

    const now = context.currentTime;
    this.startTime = now;
    this.startOffset = start;
    this.activeSource = source;
    this.#scheduleFades(sourceGain.gain, now, withFade, length ?? Math.max(0, buffer.duration - start));

    byId(`slot-card-${this.id}`)?.classList.add("playing");
    wakeMeterLoop();
    source.addEventListener("ended", () => {
      sourceGain.disconnect();
      // A replaced or stopped source ends later than its successor started; leave that one be.
      if (this.activeSource !== source) return;
      this.activeSource = null;
      this.#resetCard();
    });
  }

  #scheduleFades(gain, now, withFade, timeToEnd) {
    const { settings } = this;
    const fadeIn = withFade && settings.fadeInEnabled ? fadeSeconds(settings.fadeInMs) : 0;
    // A looping playback has no natural end to fade towards.
    const fadeOut = settings.fadeOutEnabled && !settings.loop ? fadeSeconds(settings.fadeOutMs) : 0;
    try {
      for (const [method, value, time] of fadeEnvelope(fadeIn, fadeOut, timeToEnd)) gain[method](value, now + time);
    } catch (error) {
      console.warn("Fade scheduling warning:", error);
    }
  }

  // Silences the slot at once and resets its card, playing or not.
  stop() {
    const source = this.activeSource;
    if (source) {
      // Let go first, so the end event of this source finds it replaced and changes nothing.
      this.activeSource = null;
      try {
        source.stop();
      } catch {
        // Already ended.
      }
    }
    this.#resetCard();
  }

  // Moves to `time` on the seek slider's scale (from the region start when a region applies).
  seek(time) {
    if (!this.buffer) return;
    const target = seekTarget(time, this.buffer.duration, this);
    if (this.activeSource) this.play(target, false);
    else this.startOffset = target;
  }

  #resetCard() {
    const id = this.id;
    byId(`slot-card-${id}`)?.classList.remove("playing");
    const seek = byId(`slot-seek-${id}`);
    if (seek) seek.value = 0;
    const elapsed = byId(`slot-time-elapsed-${id}`);
    if (elapsed) elapsed.textContent = "0:00";
  }
}
