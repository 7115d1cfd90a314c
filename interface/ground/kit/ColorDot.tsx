export function ColorDot({ color, size = 10, round }: { color: string; size?: number; round?: boolean }) {
  return (
    <span
      aria-hidden="true"
      style={{ display: 'inline-block', flex: 'none', width: size, height: size, background: color, borderRadius: round ? '50%' : 3 }}
    />
  );
}
