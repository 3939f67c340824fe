// The screen colour picker window.
export function PickerWindow() {
  return <main className="picker-window" data-window="picker" />;
}
