// Placeholder until the popup menu lands.
