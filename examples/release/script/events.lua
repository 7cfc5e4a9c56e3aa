-- Seasonal events, delivered as a resource file rather than inside the game archive.
return {
  { id = "harbour-festival", starts = "2024-06-01", ends = "2024-06-14" },
  { id = "highland-race", starts = "2024-07-05", ends = "2024-07-19" },
}
