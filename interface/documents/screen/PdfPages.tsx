// The pages of a PDF drawn in the page with PDF.js: every page has its place from the
// start, and a page is drawn when it comes near the view, so a long paper costs only
// the pages looked at. Only the first page is read before anything shows: the others
// take its size until they are read themselves as they come near (asking every page
// for its size first cost one round trip to PDF.js's worker per page before the
// first one was drawn).

import { useCallback, useEffect, useRef, useState } from 'react';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { errorText } from '../../ground/errors';

// One worker for the page's life: PDF.js otherwise starts a new one, loading and
// compiling its megabyte of script again, every time a document is opened.
let loaded: Promise<{ pdfjs: typeof import('pdfjs-dist'); worker: import('pdfjs-dist').PDFWorker }> | null = null;

function loadPdfjs() {
  loaded ??= Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]).then(([pdfjs, src]) => {
    pdfjs.GlobalWorkerOptions.workerSrc = src.default;
    return { pdfjs, worker: new pdfjs.PDFWorker() };
  });
  loaded.catch(() => (loaded = null));
  return loaded;
}

interface PageSize {
  width: number;
  height: number;
}

interface PageProps {
  pdf: PDFDocumentProxy;
  n: number;
  size: PageSize;
  width: number;
  onSize: (n: number, size: PageSize) => void;
}

function Page({ pdf, n, size, width, onSize }: PageProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [near, setNear] = useState(false);
  const scale = width / size.width;
  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const seen = new IntersectionObserver(([entry]) => entry.isIntersecting && setNear(true), { rootMargin: '600px 0px' });
    seen.observe(el);
    return () => seen.disconnect();
  }, []);
  useEffect(() => {
    const el = canvas.current;
    if (!near || !el || width <= 0) return;
    let task: { cancel: () => void } | null = null;
    let live = true;
    void pdf.getPage(n).then((page) => {
      if (!live) return;
      const own = page.getViewport({ scale: 1 });
      if (own.width !== size.width || own.height !== size.height) {
        // Its place was the first page's size: it is drawn once it has its own.
        onSize(n, { width: own.width, height: own.height });
        return;
      }
      const ratio = window.devicePixelRatio || 1;
      const viewport = page.getViewport({ scale: scale * ratio });
      el.width = Math.floor(viewport.width);
      el.height = Math.floor(viewport.height);
      const render = page.render({ canvas: el, viewport });
      task = render;
      render.promise.then(
        () => el.setAttribute('data-drawn', '1'),
        () => undefined,
      );
    });
    return () => {
      live = false;
      task?.cancel();
    };
  }, [pdf, n, near, scale, size, width, onSize]);
  return (
    <canvas
      ref={canvas}
      data-page={n}
      aria-label={`Página ${n}`}
      style={{ display: 'block', width, height: size.height * scale, background: '#fff', margin: '0 auto 8px' }}
    />
  );
}

export function PdfPages({ blob, page, title }: { blob: Blob; page?: { n: number; nonce: number }; title: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [pdf, setPdf] = useState<PDFDocumentProxy | null>(null);
  const [sizes, setSizes] = useState<PageSize[]>([]);
  const [width, setWidth] = useState(0);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    let loading: { destroy: () => Promise<void> } | null = null;
    void (async () => {
      try {
        const { pdfjs, worker } = await loadPdfjs();
        const task = pdfjs.getDocument({ data: new Uint8Array(await blob.arrayBuffer()), worker });
        loading = task;
        const doc = await task.promise;
        const first = (await doc.getPage(1)).getViewport({ scale: 1 });
        if (!live) return;
        setSizes(Array.from({ length: doc.numPages }, () => ({ width: first.width, height: first.height })));
        setPdf(doc);
      } catch (err) {
        if (live) setError(errorText(err));
      }
    })();
    return () => {
      live = false;
      void loading?.destroy();
    };
  }, [blob]);

  const onSize = useCallback((n: number, size: PageSize) => {
    setSizes((all) => all.map((s, i) => (i === n - 1 ? size : s)));
  }, []);

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const watch = new ResizeObserver(() => setWidth(Math.max(0, el.clientWidth - 16)));
    watch.observe(el);
    return () => watch.disconnect();
  }, []);

  useEffect(() => {
    if (!page || !pdf) return;
    box.current?.querySelector(`[data-page="${page.n}"]`)?.scrollIntoView({ block: 'start' });
  }, [page, pdf, width]);

  return (
    <div ref={box} className="doc-pages scroll" role="document" aria-label={title}>
      {error && (
        <div className="muted" style={{ padding: 12 }}>
          {error}
        </div>
      )}
      {pdf && width > 0 && sizes.map((size, i) => <Page key={i} pdf={pdf} n={i + 1} size={size} width={width} onSize={onSize} />)}
    </div>
  );
}
