import { useMemo } from 'react';
import type { DisplaySettings } from '../../projects/types';
import { CHANNEL_COLORS } from './displayModel';
import { HISTOGRAM_HEIGHT, HISTOGRAM_WIDTH, histogramPaths, histogramX, shownChannels } from './popoverModel';
import type { PixelStats } from './stats';

export function DisplayHistogram({ settings, stats }: { settings: DisplaySettings; stats: PixelStats | null }) {
  const shown = stats ? shownChannels(settings, stats) : [];
  const key = shown.join();
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `shown` is a new list on every render; `key` is its content
  const paths = useMemo(() => (stats ? histogramPaths(shown.map((i) => stats.histograms[i])) : []), [stats, key]);
  if (!stats) return <div className="dp-histogram dp-histogram-empty" aria-hidden="true" />;
  return (
    <svg className="dp-histogram" width={HISTOGRAM_WIDTH} height={HISTOGRAM_HEIGHT} aria-hidden="true">
      {paths.map((d, k) =>
        stats.grayscale ? (
          <path key="grey" d={d} fill="#bbb" opacity={0.7} />
        ) : (
          <path key={shown[k]} d={d} fill={CHANNEL_COLORS[shown[k]]} opacity={0.45} style={{ mixBlendMode: 'screen' }} />
        ),
      )}
      {settings.channels.flatMap((ch, i) =>
        ch.visible && (!stats.grayscale || i === 0)
          ? [ch.min, ch.max].map((level, j) => (
              <line
                key={`${i}-${j}`}
                x1={histogramX(level)}
                x2={histogramX(level)}
                y1={0}
                y2={HISTOGRAM_HEIGHT}
                stroke={stats.grayscale ? '#bbb' : CHANNEL_COLORS[i]}
                strokeDasharray="3 2"
              />
            ))
          : [],
      )}
    </svg>
  );
}
