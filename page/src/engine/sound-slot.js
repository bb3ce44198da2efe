// One slot of the board: its clip, key, region, playback bookkeeping, settings record and the
// chain of Web Audio nodes every playback of the slot runs through.
//
// A slot draws nothing. It announces what changed as events, and whatever shows the slot (its
// card) listens:
//   clip-changed      the clip's path, name or missing mark
//   probed            the host told the clip's length before decoding it; detail { duration }
//   loaded            decoded audio is in `buffer`
//   unloaded          the slot holds no audio any more
//   length-changed    the playable length may differ: a region was set, or a failed load went back
//   loading-changed   a clip began or ended loading into the slot (see `loading`)
//   started, stopped  a playback began; the slot was stopped or its playback ended
//   fading            the playback fades out to its end (see fadeOutAndStop); `stopped` follows
//   paused            the playback was paused (see pause); `pausedAt` holds where
//   settings-changed  the settings record, or a switch or value of it, changed; detail { patch },
//                     or { patch: null } when the whole record was replaced
//   key-changed, minimized-changed
//   removed           the slot left the board for good (see dispose)
// Every change a project file would keep is also told to the board, which counts its revisions.
// The meter loop announces on each slot, every frame it runs:
//   progress          detail { elapsed, length } of a playback, in seconds of the slider's scale
//   reduction         detail { text, percent } of the gain-reduction meter
import { invoke } from "../bridge.js";
import { errorText } from "../errors.js";
import { ClipNotDecoded, letClipGo, loadClip } from "./clip-decoder.js";
import { fadeEnvelope } from "./fades.js";
import { playRange, regionApplies, seekTarget } from "./region.js";
import { ANALYSER_FFT_SIZE, createDefaultSettings, mergeSettings, switchesChain } from "./settings.js";

// The name a slot without a clip shows.
export const NO_CLIP_NAME = "Empty";

// The file name shown for a path: its last segment, split on either kind of separator because
// paths come from the host of whichever platform runs the page.
export function fileNameOf(path) {
  return path.split(/[/\\]/).pop();
}

// A fade length in seconds from a settings value in milliseconds; anything unusable is no fade.
function fadeSeconds(ms) {
  return typeof ms === "number" && ms > 0 ? ms / 1000 : 0;
}

// How long a slot stays connected to the output after its last source ended: the longest tail of
// its chain, a compressor's release (at most 1 s), with room to spare.
const TAIL_MS = 1500;

// How long a reading may stay the same on a slot that is not playing before it counts as stale.
const STALE_REDUCTION_S = 0.1;

export class SoundSlot extends EventTarget {
  // Counts the loads started on this slot, so an older load still waiting for the host or the
  // decoder can tell it has been overtaken and must not touch the slot any more.
  #loadCount = 0;

  // The board the slot belongs to: its audio context, its meter loop, its revisions.
  #board;

  constructor(board, id) {
    super();
    this.#board = board;
    const context = board.audioContext;
    this.id = id;
    this.isMinimized = false;
    this.filePath = null;
    this.fileName = NO_CLIP_NAME;
    this.buffer = null;
    // A clip a project names that could not be loaded: the path is kept, nothing plays. Either
    // the file could not be read where the project says (`clipMissing`: it may be found
    // elsewhere), or it is there but did not decode (`clipError`, the reason).
    this.clipMissing = false;
    this.clipError = null;
    // A clip is on its way into the slot: a load runs, or a restore will start one (see
    // expectClip). The slot holds no playable audio of that clip yet.
    this.loading = false;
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
    this.#connect();
    this.#applyValues();
    this.activeSource = null;
  }

  // Rewires the chain from the switches. A playing source feeds `inputNode` through its own gain
  // node, whose connection is not touched, so a playback carries on through the new chain.
  #connect() {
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
    if (this.#heard) volumeNode.connect(this.#board.output);
  }

  // Whether the chain reaches the speakers. Only a slot that sounds is connected (and its tail,
  // a compressor's release say, for a moment after): the engine renders every node that reaches
  // the output in every quantum, so a board of hundreds of quiet slots would cost as much as one
  // where all play.
  #heard = false;
  #quietTimer = null;

  #beHeard() {
    clearTimeout(this.#quietTimer);
    this.#quietTimer = null;
    if (this.#heard) return;
    this.#heard = true;
    this.volumeNode.connect(this.#board.output);
  }

  #goQuietLater() {
    if (this.#sources.size || this.#quietTimer !== null) return;
    this.#quietTimer = setTimeout(() => {
      this.#quietTimer = null;
      if (this.#sources.size || !this.#heard) return;
      this.#heard = false;
      this.volumeNode.disconnect();
    }, TAIL_MS);
  }

  // Copies the numeric settings and the band types into the nodes, without ramps, so a change is
  // heard from the next render quantum.
  #applyValues() {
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

  // The one way a setting changes: `patch` is written into the record (see mergeSettings), the
  // chain is wired again when a switch moved, every value reaches the nodes, and the change is
  // announced once.
  update(patch) {
    if (this.#board.locked) return;
    mergeSettings(this.settings, patch);
    this.#settingsChanged(switchesChain(patch), patch);
  }

  // Takes `settings` as the slot's whole record, as a restored project gives it.
  replaceSettings(settings) {
    if (this.#board.locked) return;
    this.settings = settings;
    this.#settingsChanged(true, null);
  }

  #settingsChanged(rewire, patch) {
    if (rewire) this.#connect();
    this.#applyValues();
    this.#announce("settings-changed", { patch });
    this.#board.noteChange();
    // A meter must come back to rest (or start moving) on screen.
    if (rewire) this.#board.meterLoop.wake();
  }

  setKey(code) {
    if (this.#board.locked) return;
    this.key = code;
    this.#announce("key-changed");
    this.#board.noteChange();
  }

  setMinimized(minimized) {
    this.isMinimized = minimized;
    this.#announce("minimized-changed");
    this.#board.noteChange();
  }

  // Bounds in clip seconds, or null for none; a region applies only with both (see region.js).
  setRegion(start, end) {
    if (this.#board.locked) return;
    this.regionStart = start;
    this.regionEnd = end;
    this.#announce("length-changed");
    this.#board.noteChange();
  }

  #announce(type, detail = null) {
    this.dispatchEvent(detail === null ? new Event(type) : new CustomEvent(type, { detail }));
  }

  // Gain reduction in dB (0 or negative). Off means 0 even if the node still reports its last
  // value, since the node is out of the chain then; so does a slot without audio, which has
  // nothing to reduce whatever the node last reported.
  getReduction() {
    if (!this.settings.compressorEnabled || !this.buffer) return 0;
    const { reduction } = this.compressorNode;
    // Older WebKit exposes the reduction as an AudioParam rather than a number.
    const value = typeof reduction === "number" ? reduction : reduction.value;
    // Once nothing feeds it, the engine stops running the node, which then goes on reporting the
    // last small reduction of its release (-0.03 dB, say) for good. A slot that is not playing
    // and whose reading has not moved for a while is at rest, and reduces nothing.
    const { context } = this.compressorNode;
    const now = context.currentTime;
    if (value !== this.#reduction.value) this.#reduction = { value, since: now };
    if (this.activeSource) return value;
    return context.state !== "running" || now - this.#reduction.since >= STALE_REDUCTION_S ? 0 : value;
  }

  // The compressor's last reading and the audio clock time it first read so.
  #reduction = { value: 0, since: 0 };

  // Puts a clip into the slot: the name at once, the probed length as soon as the host answers,
  // the audio when decoded. Reports its own failures and never rejects; answers the failure's
  // text, or null when the clip loaded (or a newer load took over).
  //
  // A failed load must not leave the slot claiming a clip it cannot play: the slot goes back to
  // the clip it still holds (path, name, region and length), or to the empty slot it was. A load
  // for a project (`fromProject`) lets the previous board's audio go at once, and on failure keeps
  // the project's path (so a save keeps the reference) with the slot marked as missing its clip;
  // it leaves the report to the restore, which gathers every failure into one. `decode` gets the
  // clip's audio, as loadClip does (a restore hands in clips it has started ahead).
  async loadFile(path, { fromProject = false, decode = loadClip } = {}) {
    if (this.#board.locked && !fromProject) return;
    const load = ++this.#loadCount;
    const overtaken = () => load !== this.#loadCount;
    const id = this.id;
    // Overlapping loads share the state from before the first of them: that is the clip the
    // slot still plays while they run.
    this.#beforeLoad ??= this.#fileState();
    try {
      this.stop();
      this.filePath = path;
      this.fileName = fileNameOf(path);
      this.clipMissing = false;
      this.clipError = null;
      this.regionStart = null;
      this.regionEnd = null;
      if (fromProject) this.#letAudioGo();
      this.#setLoading(true);
      this.#showFile();

      try {
        const duration = await invoke("get_audio_duration", { path });
        if (!overtaken()) {
          console.log(`Slot ${id}: Quick Duration: ${duration}`);
          this.#announce("probed", { duration });
        }
      } catch (error) {
        console.warn("Could not get quick duration:", error);
      }

      if (overtaken()) return null;
      const audio = await decode(path, this.#board.audioContext, overtaken);
      if (overtaken()) return null;
      if (!audio) {
        this.#setLoading(false);
        return null;
      }
      this.#letAudioGo();
      this.buffer = audio;
      this.#beforeLoad = null;
      this.#setLoading(false);
      this.#announce("loaded");
      return null;
    } catch (error) {
      console.error("Failed to load file:", error);
      // A failure of a load that a newer one replaced concerns a file the slot no longer shows.
      if (overtaken()) return null;
      const before = this.#beforeLoad;
      this.#beforeLoad = null;
      const text = errorText(error);
      // A project's load let the previous audio go when it began.
      if (!fromProject) Object.assign(this, before);
      else if (error instanceof ClipNotDecoded) this.clipError = text;
      else this.clipMissing = true;
      this.#setLoading(false);
      this.#showFile();
      this.#showLength();
      if (!fromProject) this.#board.notify(`Error loading file: ${text}\n${path}`);
      return text;
    }
  }

  // What the slot shows of its clip, for going back to it after a failed load.
  #beforeLoad = null;

  // Shows the clip at `path` as on its way, before its load starts: a restore names each slot's
  // clip at once and loads them one after another. The slot's audio must be let go already (see
  // releaseAudio); the load that follows takes over.
  expectClip(path) {
    Object.assign(this, { filePath: path, fileName: fileNameOf(path), clipMissing: false, clipError: null });
    this.#setLoading(true);
    this.#announce("clip-changed");
  }

  #setLoading(loading) {
    if (this.loading === loading) return;
    this.loading = loading;
    this.#announce("loading-changed");
  }

  #fileState() {
    const { filePath, fileName, regionStart, regionEnd, clipMissing, clipError } = this;
    return { filePath, fileName, regionStart, regionEnd, clipMissing, clipError };
  }

  // Tells of the clip's path, name and mark.
  #showFile() {
    this.#announce("clip-changed");
    this.#board.noteChange();
  }

  // The length of the clip the slot holds now, and whether it holds audio at all.
  #showLength() {
    this.#announce("length-changed");
    if (!this.buffer) this.#announce("unloaded");
  }

  // Lets the clip's audio go, keeping its path and name: a restore that will replace it frees the
  // memory before it decodes the clips that come instead.
  releaseAudio() {
    if (!this.buffer) return;
    this.stop();
    this.#letAudioGo();
    this.#showLength();
  }

  // Clips let go whose samples a source may still be playing: freed once those have ended.
  #released = new Set();
  // Sources started and not yet ended, a stopped one included until its end event.
  #sources = new Set();

  #letAudioGo() {
    if (this.buffer) this.#released.add(this.buffer);
    this.buffer = null;
    this.#freeReleased();
  }

  #freeReleased() {
    for (const audio of this.#released) {
      if ([...this.#sources].some((source) => source.buffer === audio)) continue;
      this.#released.delete(audio);
      letClipGo(audio);
    }
  }

  // Takes the slot off the board for good: its playback stopped, its loads abandoned, its audio let
  // go and its chain off the output. Whatever shows the slot lets go of it on `removed`.
  dispose() {
    this.#loadCount += 1;
    this.#beforeLoad = null;
    this.#setLoading(false);
    this.stop();
    this.#letAudioGo();
    clearTimeout(this.#quietTimer);
    this.#quietTimer = null;
    if (this.#heard) {
      this.#heard = false;
      this.volumeNode.disconnect();
    }
    this.#announce("removed");
  }

  // The slot's cue as a whole (clip and audio, key, settings, region, view), taken out of it to
  // move to another place on the board: the slot is left stopped and holding no audio, with its
  // loads abandoned, until a cue is put into it with putCue. The audio goes with the cue, so
  // nothing here lets it go.
  takeCue() {
    this.#loadCount += 1;
    this.#beforeLoad = null;
    this.#setLoading(false);
    this.stop();
    const { filePath, fileName, buffer, key, settings, regionStart, regionEnd, isMinimized, clipMissing, clipError } = this;
    Object.assign(this, { filePath: null, fileName: NO_CLIP_NAME, buffer: null, clipMissing: false, clipError: null });
    return { filePath, fileName, buffer, key, settings, regionStart, regionEnd, isMinimized, clipMissing, clipError };
  }

  // Makes a cue taken from a slot (see takeCue) this slot's, announcing every part of it.
  putCue(cue) {
    const { settings, key, isMinimized, ...clip } = cue;
    Object.assign(this, clip);
    this.#showFile();
    this.#showLength();
    if (this.buffer) this.#announce("loaded");
    this.replaceSettings(settings);
    this.setKey(key);
    this.setMinimized(isMinimized);
  }

  // Empties the slot: no clip, no path, as a new slot is.
  clearClip() {
    if (this.#board.locked) return;
    this.#loadCount += 1;
    this.#beforeLoad = null;
    this.#setLoading(false);
    this.stop();
    this.#letAudioGo();
    Object.assign(this, { filePath: null, fileName: NO_CLIP_NAME, clipMissing: false, clipError: null });
    this.#showFile();
    this.#showLength();
  }

  // The gain of the current playback, which its fades and a fading stop move.
  #playGain = null;

  // Plays the slot from clip position `offset`, from the start again if it plays already. Other
  // slots play on: which cues a fired cue stops is the board's to decide (see board.js).
  play(offset = 0, withFade = true) {
    if (!this.buffer) return;
    this.pausedAt = null;
    if (this.activeSource) {
      try {
        this.activeSource.stop();
      } catch {
        // A source that already ended cannot be stopped again; nothing is lost.
      }
    }
    const context = this.#board.audioContext;
    if (context.state === "suspended") context.resume().catch(() => {});

    const { settings, buffer } = this;
    this.#beHeard();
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
    this.#playGain = sourceGain.gain;
    this.#scheduleFades(sourceGain.gain, now, withFade, length ?? Math.max(0, buffer.duration - start));

    this.#announce("started");
    this.#board.meterLoop.wake();
    this.#sources.add(source);
    source.addEventListener("ended", () => {
      sourceGain.disconnect();
      this.#sources.delete(source);
      this.#freeReleased();
      this.#goQuietLater();
      // A replaced or stopped source ends later than its successor started; leave that one be.
      if (this.activeSource !== source) return;
      this.activeSource = null;
      this.#announce("stopped");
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

  // Fades the playback out to silence over `seconds` and then stops it; the card resets when it
  // ends, as after any stop. The slot's own fade-out setting plays no part: this ends a scene, not
  // the clip. Firing the slot again, or stopping it, in the meantime takes over at once.
  fadeOutAndStop(seconds) {
    const source = this.activeSource;
    if (!source) {
      // A paused cue has nothing to fade: it just stops.
      if (this.pausedAt !== null) this.stop();
      return;
    }
    const gain = this.#playGain;
    const now = this.#board.audioContext.currentTime;
    try {
      gain.cancelScheduledValues(now);
      gain.setValueAtTime(gain.value, now);
      gain.linearRampToValueAtTime(0, now + seconds);
      source.stop(now + seconds);
      this.#announce("fading");
    } catch (error) {
      console.warn("Fading stop failed; stopping at once:", error);
      this.stop();
    }
  }

  // Silences the slot at once; announced whether it played or not, so whatever shows the slot
  // comes back to rest.
  stop() {
    this.pausedAt = null;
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
    this.#announce("stopped");
  }

  // The clip position the playback was paused at, or null when the slot is not paused.
  pausedAt = null;

  // Stops the playback where it is, keeping the position for resume; a cue paused is silent and
  // counts as stopped to everything else.
  pause() {
    if (!this.activeSource) return;
    const context = this.#board.audioContext;
    let position = this.startOffset + (context.currentTime - this.startTime);
    if (this.settings.loop && !regionApplies(this) && this.buffer.duration > 0) position %= this.buffer.duration;
    this.stop();
    this.pausedAt = position;
    this.#announce("paused");
  }

  // Plays on from where the playback was paused, without a fade in.
  resume() {
    if (this.pausedAt === null) return;
    this.play(this.pausedAt, false);
  }

  // Moves to `time` on the seek slider's scale (from the region start when a region applies).
  seek(time) {
    if (!this.buffer) return;
    const target = seekTarget(time, this.buffer.duration, this);
    if (this.activeSource) this.play(target, false);
    else this.startOffset = target;
  }
}
