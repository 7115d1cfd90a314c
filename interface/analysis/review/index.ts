export { ReviewQueue, type ReviewQueueProps } from './ReviewQueue';
export { ReviewQueueButton } from './ReviewQueueButton';
export { countDoubtfulDetections, confidenceColor, REVIEW_THRESHOLD } from './reviewModel';
