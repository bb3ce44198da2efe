// The text of a failure as the user sees it after an alert's fixed phrase. The host rejects with
// plain text; the audio engine and the page reject with Error or DOMException objects.
export function errorText(error) {
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}
