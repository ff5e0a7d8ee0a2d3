document.title = 'Penwick';
