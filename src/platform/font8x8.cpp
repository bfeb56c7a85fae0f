// Placeholder until the font table lands.
