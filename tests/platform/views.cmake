# tests of the platform's views piece
