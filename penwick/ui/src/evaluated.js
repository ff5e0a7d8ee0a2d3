// Imported first by the page's script, so its mark on the page's timeline
// falls where fetching and parsing the script end and running it begins.
performance.mark('penwick:evaluate');
