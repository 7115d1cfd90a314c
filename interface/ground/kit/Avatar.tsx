import { useState } from 'react';
import { userInitials } from '../format';

export interface AvatarUser {
  name?: string | null;
  email?: string | null;
  picture?: string | null;
}

// The page may only show pictures it holds itself: the content policy blocks remote
// images, and loading one would also tell the host who is looking.
export function isLocalPicture(picture: string | null | undefined): picture is string {
  return typeof picture === 'string' && /^(data:image\/|blob:)/i.test(picture);
}

export function Avatar({ user, size = 22 }: { user: AvatarUser; size?: number }) {
  const [failed, setFailed] = useState<string | null>(null);
  const box = { width: size, height: size, borderRadius: '50%', flex: 'none' } as const;
  if (isLocalPicture(user.picture) && failed !== user.picture) {
    const picture = user.picture;
    return (
      <img
        src={picture}
        alt=""
        referrerPolicy="no-referrer"
        draggable={false}
        style={{ ...box, objectFit: 'cover' }}
        onError={() => setFailed(picture)}
      />
    );
  }
  return (
    <span
      aria-hidden="true"
      style={{
        ...box,
        display: 'inline-grid',
        placeItems: 'center',
        background: 'var(--accent-soft)',
        color: 'var(--accent)',
        fontWeight: 600,
        fontSize: 0.45 * size,
        lineHeight: 1,
      }}
    >
      {userInitials(user)}
    </span>
  );
}
