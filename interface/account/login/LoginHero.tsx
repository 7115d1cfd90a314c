import './login.css';

export function LoginHero() {
  return (
    <div className="login-hero" aria-hidden="true">
      <div className="login-hero-text">
        <div className="login-hero-kicker">Conteo celular con IA</div>
        <div className="login-hero-title">Marcá unos ejemplos. La IA cuenta el resto del lote.</div>
        <div className="login-hero-note">
          Tus imágenes se guardan en esta computadora. Solo la foto que analizás viaja al proveedor de IA que elijas.
        </div>
      </div>
    </div>
  );
}
