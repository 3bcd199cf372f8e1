export * from './actions';
export { createQueryClient } from './client';
export { keys } from './entries';
export * from './reads';
