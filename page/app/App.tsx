// The main window.
export function App() {
  return <main className="app" data-window="main" />;
}
