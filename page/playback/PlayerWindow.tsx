// The playback window.
export function PlayerWindow() {
  return <main className="player-window" data-window="player" />;
}
