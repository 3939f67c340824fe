// The model's transforms are the geometry package's 2D affine matrices; the field names are the
// ones stored in documents.
export { IDENTITY, multiply, type Matrix } from '../geometry/matrix';
