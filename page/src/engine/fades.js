// The gain envelope of one playback, as automation steps counted from its start. Pure.
//
// `fadeIn` and `fadeOut` are lengths in seconds (0: none); `timeToEnd` is how long the playback
// runs to its natural end. A fade-out longer than that starts at once from full gain.
export function fadeEnvelope(fadeIn, fadeOut, timeToEnd) {
  const hasFadeOut = fadeOut > 0 && timeToEnd > 0;
  const fadeOutStart = Math.max(0, timeToEnd - fadeOut);

  if (fadeIn > 0 && hasFadeOut && fadeOutStart < fadeIn) {
    // The fade-out begins before the fade-in has reached full gain. Scheduled one after the other,
    // the automation would hold silence up to the fade-out start and then jump to full gain, a
    // gap and a click. Instead the gain rises along the fade-in until it meets the fade-out line,
    // and falls along that line to the end.
    const fadeOutSpan = timeToEnd - fadeOutStart;
    const meet = (timeToEnd * fadeIn) / (fadeOutSpan + fadeIn);
    return [
      ["setValueAtTime", 0, 0],
      ["linearRampToValueAtTime", meet / fadeIn, meet],
      ["linearRampToValueAtTime", 0, timeToEnd],
    ];
  }

  const steps = fadeIn > 0
    ? [["setValueAtTime", 0, 0], ["linearRampToValueAtTime", 1, fadeIn]]
    : [["setValueAtTime", 1, 0]];
  if (hasFadeOut) steps.push(["setValueAtTime", 1, fadeOutStart], ["linearRampToValueAtTime", 0, timeToEnd]);
  return steps;
}
