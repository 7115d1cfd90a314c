import type { CSSProperties } from 'react';

export function ReferenceModeBanner({ locked, style }: { locked: boolean; style?: CSSProperties }) {
  return (
    <div className="banner info" role="status" style={style}>
      <span>
        <b>Conteo de referencia.</b> Contá todas las células sin ver la IA: sus detecciones están ocultas.
        {locked && ' El análisis está bloqueado, pero la referencia no cambia sus resultados.'}
      </span>
    </div>
  );
}
