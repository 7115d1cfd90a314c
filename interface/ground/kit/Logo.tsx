export const PRODUCT_NAME = 'Vireta';

// A disc with a rounded, irregular nucleus cut out of it (even-odd fill).
const MARK_PATH =
  'M92 164a85.5 85.5 0 1 0 171 0a85.5 85.5 0 1 0 -171 0Z' +
  'M150 120c14-10 36-8 48 4c10 10 8 22 16 32c9 12 6 30-8 38c-12 7-24 2-36 6c-14 5-30 0-36-14' +
  'c-5-12 2-22 0-34c-2-14 4-24 16-32Z';

export function LogoMark({ size = 26, color = 'var(--text)' }: { size?: number; color?: string }) {
  return (
    <svg width={size} height={size} viewBox="91 77.5 173 173" aria-hidden="true" style={{ flex: 'none' }}>
      <path d={MARK_PATH} fill={color} fillRule="evenodd" />
    </svg>
  );
}

export function Logo({ size = 26, wordmark = true }: { size?: number; wordmark?: boolean }) {
  return (
    <div role="img" aria-label={PRODUCT_NAME} style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
      <LogoMark size={size} />
      {wordmark && (
        <>
          <span style={{ width: 1.5, height: 0.62 * size, borderRadius: 1, background: 'var(--text)', flex: 'none' }} />
          <span
            style={{
              fontSize: 0.56 * size,
              fontWeight: 700,
              letterSpacing: '-0.02em',
              lineHeight: 1,
              whiteSpace: 'nowrap',
            }}
          >
            {PRODUCT_NAME}
          </span>
        </>
      )}
    </div>
  );
}
