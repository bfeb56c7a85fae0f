// Sorting of the atom list.
