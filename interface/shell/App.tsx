export function App() {
  return <main className="app-root">Vireta</main>;
}
