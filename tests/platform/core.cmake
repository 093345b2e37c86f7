# tests of the platform's core piece
