import { useId, type ReactNode } from 'react';

export interface ResultSectionProps {
  title: ReactNode;
  detail?: ReactNode;
  actions?: ReactNode;
  /** Without the card background, for sections inside another card. */
  flat?: boolean;
  children?: ReactNode;
  className?: string;
}

export function ResultSection({ title, detail, actions, flat, children, className }: ResultSectionProps) {
  const id = useId();
  return (
    <section aria-labelledby={id} className={`rs-section${flat ? ' flat' : ''}${className ? ` ${className}` : ''}`}>
      <header className="rs-section-head">
        <div style={{ minWidth: 0, flex: 1 }}>
          <h3 id={id} className="rs-section-title">
            {title}
          </h3>
          {detail && <div className="rs-section-detail">{detail}</div>}
        </div>
        {actions && <div className="rs-section-actions">{actions}</div>}
      </header>
      {children}
    </section>
  );
}
