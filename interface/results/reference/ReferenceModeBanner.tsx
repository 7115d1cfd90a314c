import type { CSSProperties } from 'react';

export function ReferenceModeBanner({ locked, style }: { locked: boolean; style?: CSSProperties }) {
  return (
    <div className="banner info ed-banner" role="status" style={style}>
      <span>
        <b>Conteo de referencia.</b> Contá todas las células sin ver la IA: sus detecciones están ocultas.
        {/* A complete reference changes the accuracy the locked analysis reports, so its changes are logged. */}
        {locked &&
          ' El análisis está bloqueado: sus detecciones no cambian y cada cambio de una referencia completa queda en el registro de cambios.'}
      </span>
    </div>
  );
}
