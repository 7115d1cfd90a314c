// What the sign-in screen shows for each mode, with and without an account server.

export type LoginMode = 'login' | 'signup' | 'forgot' | 'google';

export interface ModeTexts {
  heading: string;
  line: string;
  /** Absent in the mode that shows no form. */
  submit?: string;
}

const TAGLINE = 'Detección y conteo de células con IA.';

export function modeTexts(mode: LoginMode, withServer: boolean): ModeTexts {
  switch (mode) {
    case 'login':
      return { heading: 'Iniciar sesión', line: TAGLINE, submit: 'Ingresar' };
    case 'signup':
      return withServer
        ? { heading: 'Crear cuenta', line: TAGLINE, submit: 'Crear cuenta' }
        : {
            heading: 'Crear perfil local',
            line: 'El perfil se guarda solo en este equipo. Sirve para separar usuarios, no protege los datos.',
            submit: 'Crear perfil',
          };
    case 'forgot':
      return withServer
        ? {
            heading: 'Restablecer contraseña',
            line: 'Te enviamos un email con un enlace para elegir una contraseña nueva.',
            submit: 'Enviar enlace',
          }
        : {
            heading: 'Restablecer contraseña',
            line: 'Tu perfil y tus proyectos están guardados en este equipo. Definí una contraseña nueva.',
            submit: 'Guardar contraseña',
          };
    case 'google':
      return { heading: 'Continuar con Google', line: TAGLINE };
  }
}

export interface ModeFields {
  name: boolean;
  password: boolean;
  /** The repeat of the password, checked before anything is sent. */
  password2: boolean;
  passwordLabel: string;
}

export function modeFields(mode: LoginMode, withServer: boolean): ModeFields {
  return {
    name: mode === 'signup',
    password: mode === 'login' || mode === 'signup' || (mode === 'forgot' && !withServer),
    password2: mode === 'signup' || (mode === 'forgot' && !withServer),
    passwordLabel: mode === 'forgot' ? 'Contraseña nueva' : 'Contraseña',
  };
}

/** The host (and port) of a server address, or the whole text when it is not an address. */
export function serverHost(address: string): string {
  try {
    return new URL(address).host || address;
  } catch {
    return address;
  }
}
