// Projection of the structure to view pixels.
