// The keyboard-shortcuts list: key texts use blanks, not "+", between modifier and key.

import { DELETE_KEY_LABEL, MOD_KEY_LABEL } from '../ground/keys';

export interface ShortcutGroup {
  title: string;
  rows: [keys: string, description: string][];
}

export function shortcutGroups(mod = MOD_KEY_LABEL, del = DELETE_KEY_LABEL): ShortcutGroup[] {
  return [
    {
      title: 'General',
      rows: [
        [`${mod} S`, 'Guardar'],
        [`${mod} 1–6`, 'Cambiar de paso (Entrenamiento … Contexto)'],
        [`${mod} B`, 'Contraer o expandir la barra lateral'],
        [`${mod} ,`, 'Configuración'],
        [`${mod} /`, 'Esta lista de atajos'],
        ['F10', 'Abrir la barra de menús'],
      ],
    },
    {
      title: 'Proyectos',
      rows: [
        [`${mod} N`, 'Nuevo proyecto'],
        ['/', 'Buscar'],
      ],
    },
    {
      title: 'Lienzo',
      rows: [
        ['Rueda', 'Zoom'],
        ['Espacio + arrastrar', 'Mover la imagen'],
        ['0', 'Ajustar a la ventana'],
        ['+ / −', 'Acercar y alejar'],
        ['F', 'Pantalla completa (Esc sale)'],
      ],
    },
    {
      title: 'Anotar',
      rows: [
        ['R · C · V', 'Rectángulo · círculo · seleccionar'],
        ['1–9', 'Etiqueta activa'],
        [del, 'Borrar la marca seleccionada'],
        [`${mod} Z · ${mod} ⇧ Z`, 'Deshacer y rehacer'],
        [`${mod} C · ${mod} V`, 'Copiar y pegar marcas'],
        ['← →', 'Imagen anterior y siguiente'],
        ['B', 'Ajustes de imagen (brillo, contraste, canales)'],
      ],
    },
    {
      title: 'Contador rápido',
      rows: [
        ['P', 'Abrirlo (Anotar y revisión)'],
        ['1–4', 'Etiqueta activa'],
        ['Clic', 'Marcar una célula'],
        ['Clic derecho · ⌥ clic', 'Borrar la marca'],
        ['[ ]', 'Tamaño de la marca'],
        ['Esc', 'Terminar'],
      ],
    },
    {
      title: 'Revisión de análisis',
      rows: [
        ['N', 'Cámara de Neubauer'],
        ['M', 'Conteo de referencia (a ciegas)'],
        [`${mod} Z · ${mod} ⇧ Z`, 'Deshacer y rehacer correcciones'],
      ],
    },
    {
      title: 'Cola por confianza',
      rows: [
        ['A · Enter', 'Aceptar'],
        [`X · ${del}`, 'Rechazar'],
        ['1–9', 'Cambiar la etiqueta'],
        ['← →', 'Moverse'],
        ['O', 'Abrir en la imagen'],
      ],
    },
    {
      title: 'Vista Datos',
      rows: [
        ['Flechas · Tab', 'Moverse'],
        ['Enter', 'Editar'],
        [`${mod} D`, 'Rellenar hacia abajo'],
        [`${mod} V`, 'Pegar un bloque de Excel'],
      ],
    },
    { title: 'Documentos', rows: [['↑ ↓', 'Cambiar de documento']] },
  ];
}
