export { TrainingTab } from './TrainingTab';
export { createTrainingSlice, type TrainingSlice } from './trainingSlice';
