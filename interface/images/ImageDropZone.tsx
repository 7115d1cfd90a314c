import { useRef, type CSSProperties, type ReactNode } from 'react';
import { useFileDrop } from './useFileDrop';
import { pickImageSources, type ImageSource } from './sources';
import { useWindowDrop } from './useWindowDrop';

interface ImageDropZoneProps {
  onSources: (sources: ImageSource[]) => void;
  title?: string;
  hint?: string;
  style?: CSSProperties;
  busy?: ReactNode;
  children?: ReactNode;
}

/** A button that opens the image picker and takes dropped image files. */
export function ImageDropZone({
  onSources,
  title = 'Agregar imágenes',
  hint = 'o arrastrá archivos acá',
  style,
  busy,
  children,
}: ImageDropZoneProps) {
  const { over, ...handlers } = useFileDrop(onSources);
  const ref = useRef<HTMLButtonElement>(null);
  useWindowDrop(ref, onSources);
  const pick = async () => {
    // A dialog that cannot open leaves the zone as it was; there is nothing to import.
    const sources = await pickImageSources().catch(() => []);
    if (sources.length > 0) onSources(sources);
  };
  return (
    <button
      ref={ref}
      type="button"
      className={over ? 'dropzone over' : 'dropzone'}
      style={style}
      disabled={busy !== undefined && busy !== null && busy !== false}
      onClick={() => void pick()}
      {...handlers}
    >
      {busy || (
        <>
          {children}
          <div style={{ color: 'var(--accent)', fontWeight: 500 }}>{title}</div>
          <div style={{ fontSize: 11, color: 'var(--faint)' }}>{hint}</div>
        </>
      )}
    </button>
  );
}
