// A translation table with the faults the check must name.
export default {
  'Save changes to "{name}"?': 'Enregistrer les modifications de « {nom} » ?',
  'Characters: {n}': 12,
  'Close': 'Fermer',
  'Open the old dialog': 'Ouvrir l’ancienne boîte',
  'Find': '',
  'Line {line}': 'Ligne {line} de {total}',
};
